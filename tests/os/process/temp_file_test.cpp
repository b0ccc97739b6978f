/*
 * Checks the life of temporary files: creation under TMPDIR, rewriting, moving, removal at scope
 * end, and the sweep of files whose owner died. Each test points TMPDIR at a directory of its own,
 * so that listing it shows exactly what was left, and puts the old value back at the end. The
 * sweep test forks a child that creates a file and is killed, because only a process that dies
 * without running destructors leaves such a file behind.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

#include "os/process/temp_file.h"

using dorva::os::process::TempFile;
namespace fs = std::filesystem;

TEST(TempFile, UniqueFilesInTmpdirHoldExactlyTheBytesAndVanish) {
    fs::path dir = fs::temp_directory_path() / ("dorva-temp-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Unset and empty both become "", and both are restored below by unsetting the variable.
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
        // Longer than the next write on purpose: 100 bytes, then 6, so a tail left from the first
        // write would show in the comparison.
        ASSERT_TRUE(a.value().write(std::vector<std::uint8_t>(100, 7)));
        ASSERT_TRUE(a.value().write(bytes));  // a rewrite replaces, it does not append
        std::ifstream in(a.value().path(), std::ios::binary);
        std::vector<std::uint8_t> got((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(got, bytes);
        // The file must survive the move and still be deleted once, by its new owner, when the
        // block ends.
        TempFile moved(std::move(b.value()));
        EXPECT_TRUE(fs::exists(moved.path()));
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "every temporary file is removed";
    if (old.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", old.c_str(), 1);

    setenv("TMPDIR", "/nonexistent/dorva", 1);
    auto fails = TempFile::create("x");
    EXPECT_FALSE(fails);
    if (old.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", old.c_str(), 1);
    fs::remove_all(dir);
}

TEST(TempFile, OnlyOurOwnFilesLeftByAProcessThatDiedAreRemoved) {
    fs::path dir = fs::temp_directory_path() / ("dorva-stale-test-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", dir.c_str(), 1);
    const std::string prefix = "dorva_audio_";

    // A process killed while it held its file.
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t owner = fork();
    if (owner == 0) {
        auto file = TempFile::create(prefix);
        // If creation failed the path is empty and only its terminating zero is sent; the parent
        // then reads 1 byte, and its check for more than 1 fails.
        std::string path = file ? file.value().path().string() : "";
        [[maybe_unused]] auto n = write(report[1], path.c_str(), path.size() + 1);
        // Keeps the file held until the kill, so its destructor never runs.
        pause();
        _exit(0);
    }
    // With the parent's write end closed, a child that dies before writing gives end of file here
    // instead of a read that blocks forever.
    close(report[1]);
    char buffer[4096] = {};
    ASSERT_GT(read(report[0], buffer, sizeof buffer - 1), 1);
    close(report[0]);
    fs::path killed_owners = buffer;
    kill(owner, SIGKILL);
    // Waits until the child is really gone, so that it no longer holds its file when the sweep
    // runs.
    waitpid(owner, nullptr, 0);
    ASSERT_TRUE(fs::exists(killed_owners));

    auto live = TempFile::create(prefix);  // in use by us right now
    ASSERT_TRUE(live);
    std::ofstream(dir / (prefix + "abcdef")) << "left by a crash before the lock existed";
    std::ofstream(dir / "other_prefix_abcdef") << "not ours";
    std::ofstream(dir / (prefix + "longer-name")) << "not a name we make";
    std::ofstream(dir / "target") << "a symbolic link is never followed";
    fs::create_symlink(dir / "target", dir / (prefix + "link00"));
    // Giving a file to another user needs root, so that case is left out otherwise.
    bool as_root = geteuid() == 0;
    if (as_root) {
        std::ofstream(dir / (prefix + "nobody")) << "another user's";
        ASSERT_EQ(chown((dir / (prefix + "nobody")).c_str(), 65534, 65534), 0);
    }

    // The two are the killed child's file and "abcdef". The names ending in "link00" and "nobody"
    // have the same six-character ending, so they are spared for being a link and for their owner,
    // not for their shape.
    EXPECT_EQ(TempFile::remove_stale(prefix), 2u);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.insert(e.path().filename().string());
    std::set<std::string> want = {live.value().path().filename().string(), "other_prefix_abcdef",
                                  prefix + "longer-name", "target", prefix + "link00"};
    if (as_root) want.insert(prefix + "nobody");
    EXPECT_EQ(left, want);

    if (old.empty())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", old.c_str(), 1);
    fs::remove_all(dir);
}
