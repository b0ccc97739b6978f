#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>

#include "os/process/temp_file.h"

using dorva::os::process::TempFile;
namespace fs = std::filesystem;

TEST(TempFile, UniqueFilesInTmpdirHoldExactlyTheBytesAndVanish) {
    fs::path dir = fs::temp_directory_path() / ("dorva-temp-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", dir.c_str(), 1);
    {
        auto a = TempFile::create("dorva_audio_");
        auto b = TempFile::create("dorva_audio_");
        ASSERT_TRUE(a && b);
        EXPECT_NE(a.value().path(), b.value().path());
        EXPECT_EQ(a.value().path().parent_path(), dir);
        EXPECT_EQ(a.value().path().extension(), "");
        std::vector<std::uint8_t> bytes = {0x1A, 0x45, 0xDF, 0xA3, 0, 255};
        ASSERT_TRUE(a.value().write(std::vector<std::uint8_t>(100, 7)));
        ASSERT_TRUE(a.value().write(bytes));  // a rewrite replaces, it does not append
        std::ifstream in(a.value().path(), std::ios::binary);
        std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(got, bytes);
        TempFile moved(std::move(b.value()));
        EXPECT_TRUE(fs::exists(moved.path()));
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "every temporary file is removed";
    if (old.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old.c_str(), 1);

    setenv("TMPDIR", "/nonexistent/dorva", 1);
    auto fails = TempFile::create("x");
    EXPECT_FALSE(fails);
    if (old.empty()) unsetenv("TMPDIR"); else setenv("TMPDIR", old.c_str(), 1);
    fs::remove_all(dir);
}
