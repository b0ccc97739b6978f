// Reading small settings files: only regular files, never blocking, bounded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "os/process/small_file.h"

using namespace dorva::os::process;
using Failure = SmallFileRead::Failure;
namespace fs = std::filesystem;

namespace {

// A directory named by the process id, made on construction and deleted with its contents on
// destruction, also when a failed ASSERT leaves the test early. Both tests use the same path in
// turn, so without the deletion mkfifo could meet a leftover name.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("small-file-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
};

}  // namespace

TEST(SmallFile, ReadsOnlyARegularFileWithinTheBound) {
    Folder folder;
    const fs::path dir = folder.path;
    // Each temporary stream closes at the end of its statement, so the bytes are on file before
    // anything reads them.
    std::ofstream(dir / "settings") << "key=value\n";
    std::ofstream(dir / "at-bound") << std::string(64, 'a');
    std::ofstream(dir / "over-bound") << std::string(65, 'a');
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);  // no writer: a blocking open would never return
    fs::create_symlink("/dev/zero", dir / "zero");
    fs::create_symlink(dir / "settings", dir / "link");
    fs::create_directories(dir / "folder");

    struct Case {
        fs::path path;
        Failure failure;
        // On success the file's content, otherwise the reason for the failure.
        std::string text;
    } cases[] = {
        {dir / "settings", Failure::None, "key=value\n"},
        {dir / "link", Failure::None, "key=value\n"},  // a link to a regular file is followed
        {dir / "at-bound", Failure::None, std::string(64, 'a')},
        {dir / "over-bound", Failure::TooLarge, "it is larger than 64 bytes"},
        {dir / "fifo", Failure::NotRegular, "it is not a regular file"},
        {dir / "zero", Failure::NotRegular, "it is not a regular file"},
        {dir / "folder", Failure::NotRegular, "it is not a regular file"},
        {dir / "missing", Failure::CannotOpen, "No such file or directory (os error 2)"},
        // A size of 0 in its status, yet far longer: the read itself stops at the bound.
        {"/proc/self/maps", Failure::TooLarge, "it is larger than 64 bytes"},
    };
    for (const auto& c : cases) {
        auto read = read_small_file(c.path, 64);
        EXPECT_EQ(read.failure, c.failure) << c.path;
        EXPECT_EQ(read.text, c.text) << c.path;
        EXPECT_EQ(static_cast<bool>(read), c.failure == Failure::None) << c.path;
    }
}

TEST(SmallFile, TheCallersCheckSeesTheOpenedFileBeforeItIsRead) {
    Folder folder;
    std::ofstream(folder.path / "settings") << "x";
    ::chmod((folder.path / "settings").c_str(), 0666);
    // Zero is no regular file's mode, so the S_ISREG check below also proves that the callback
    // ran.
    mode_t seen = 0;
    auto refused =
        read_small_file(folder.path / "settings", 64, [&](const struct stat& st) -> std::optional<std::string> {
            seen = st.st_mode;
            // A returned string refuses the file and comes back as the result's text; nullopt lets
            // the read go on.
            if (st.st_mode & S_IWOTH) return "others can write it";
            return std::nullopt;
        });
    EXPECT_TRUE(S_ISREG(seen));
    EXPECT_EQ(refused.failure, Failure::Refused);
    EXPECT_EQ(refused.text, "others can write it");

    // The file is still writable by others, yet an accepting check lets it through: the refusal
    // above was the callback's decision, not a rule of the reader.
    auto passed =
        read_small_file(folder.path / "settings", 64, [](const struct stat&) { return std::optional<std::string>(); });
    EXPECT_TRUE(passed);
    EXPECT_EQ(passed.text, "x");
}
