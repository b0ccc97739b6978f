/*
 * Runs core::load_env_file against real files in a temporary tree, root/a/b, and checks the
 * outcome through the process environment. A load starts in the folder it is given and climbs
 * through the parents, so the tests place files at different levels and look at which value
 * arrives. The environment is shared by the whole process and a variable that is already set is
 * kept, so the keys must be unset before a load whose effect is to be seen. The later tests cover
 * files that are passed over with a log line and files that end the load with an error.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/env_file.h"
#include "support/log_capture.h"

using namespace dorva;
namespace fs = std::filesystem;

namespace {
struct EnvFile : ::testing::Test {
    fs::path root;
    void SetUp() override {
        // The process id and the test name keep test processes running side by side out of each
        // other's folders.
        root = fs::temp_directory_path() / ("env-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "a" / "b");
        // A value left by an earlier test or by the calling shell would win over the file and hide
        // what the load did.
        for (const char* k : {"FEEDBACK_WEBHOOK_URL", "WEBHOOK_SECRET", "LD_LIBRARY_PATH_TEST_ONLY"}) ::unsetenv(k);
    }
    void TearDown() override { fs::remove_all(root); }
    // The stream is a temporary, so the text is flushed and the file closed before the next
    // statement loads it. An existing file is truncated, which lets a test replace its .env by
    // writing again.
    void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    // The marker keeps a variable that is not set apart from one set to an empty text.
    static std::string env(const char* k) {
        const char* v = std::getenv(k);
        return v ? v : "<unset>";
    }
};
}  // namespace

TEST_F(EnvFile, FoundInAParentAndOnlyTheFeedbackKeysAreTaken) {
    // The file lies two levels above the starting folder. Its lines cover a comment after an
    // unquoted value, the export prefix and an escaped quote inside double quotes; the last key is
    // well formed but must not be taken.
    write(root / ".env",
          "# settings\nFEEDBACK_WEBHOOK_URL=https://hooks.example/x # comment\n"
          "export WEBHOOK_SECRET=\"s3 cr\\\"et\"\nLD_LIBRARY_PATH_TEST_ONLY=/evil\n");
    EXPECT_TRUE(core::load_env_file(root / "a" / "b"));
    EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "https://hooks.example/x");
    EXPECT_EQ(env("WEBHOOK_SECRET"), "s3 cr\"et");
    EXPECT_EQ(env("LD_LIBRARY_PATH_TEST_ONLY"), "<unset>");
}

TEST_F(EnvFile, AVariableAlreadySetKeepsItsValue) {
    ::setenv("WEBHOOK_SECRET", "from-environment", 1);
    // Inside single quotes the # belongs to the value, unlike the one after a space in the test
    // above.
    write(root / ".env", "WEBHOOK_SECRET=from-file\nFEEDBACK_WEBHOOK_URL='https://a/b#c'\n");
    EXPECT_TRUE(core::load_env_file(root));
    EXPECT_EQ(env("WEBHOOK_SECRET"), "from-environment");
    EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "https://a/b#c");
}

TEST_F(EnvFile, MissingAndMalformedFilesFailWithATextAndSetNothing) {
    Status missing = core::load_env_file(root / "a");
    // No .env up to the root of this temporary tree (the file system root may hold one, but not in tests).
    if (!fs::exists("/.env") && !fs::exists(fs::temp_directory_path() / ".env")) {
        EXPECT_FALSE(missing);
        EXPECT_EQ(missing.error(), "path not found");
    }
    // The good line comes first, so the variable staying unset shows that nothing is applied when
    // a later line fails. Lines are counted from 1.
    write(root / ".env", "FEEDBACK_WEBHOOK_URL=https://x\nthis line has no equals sign\n");
    Status bad = core::load_env_file(root);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Error parsing line 2");
    EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "<unset>");
    write(root / ".env", "WEBHOOK_SECRET=\"unterminated\n");
    EXPECT_FALSE(core::load_env_file(root));
}

TEST_F(EnvFile, OnlyAFileNobodyElseCanChangeIsRead) {
    // The trusted file further up is what remains once an untrusted one below is skipped.
    write(root / ".env", "FEEDBACK_WEBHOOK_URL=https://own.example/hook\n");
    // Sets root to 0755 whatever the umask gave, because a folder that others can write is itself
    // a reason to skip the file in it.
    fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const fs::path planted = root / "a" / ".env";
    const bool as_root = ::geteuid() == 0;
    // make spoils one property of the planted file or its folder, and why is the reason expected
    // at the end of the log line.
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string why;
    };
    std::vector<Case> cases = {
        {"writable by others", [&] { fs::permissions(planted, fs::perms::all); }, "others can write it"},
        {"writable by its group",
         [&] { fs::permissions(planted, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write); },
         "others can write it"},
        {"in a folder others can write", [&] { fs::permissions(root / "a", fs::perms::all); },
         "others can write its folder"},
        {"in a shared folder (sticky, like /tmp)",
         [&] { fs::permissions(root / "a", fs::perms::all | fs::perms::sticky_bit); }, "others can write its folder"},
    };
    // Giving a file to another user needs root's rights, so these two cases exist only then.
    if (as_root) {
        cases.push_back({"owned by another user", [&] { ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0); },
                         "it belongs to another user"});
        cases.push_back({"in a folder of another user",
                         [&] { ASSERT_EQ(::chown((root / "a").c_str(), 65534, 65534), 0); },
                         "its folder belongs to another user"});
    }
    // Undoes the previous case: the variable would otherwise be kept by the next load, and the
    // folder needs its owner and mode back. Removing a planted file that does not exist is no
    // error, so the first round may call this too.
    auto reset = [&] {
        ::unsetenv("FEEDBACK_WEBHOOK_URL");
        fs::permissions(root / "a", fs::perms::owner_all);
        ASSERT_EQ(::chown((root / "a").c_str(), ::getuid(), ::getgid()), 0);
        fs::remove(planted);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        write(planted, "FEEDBACK_WEBHOOK_URL=https://attacker.example/hook\n");
        // Starts from 0600, so that what make changes next is the one reason for skipping.
        fs::permissions(planted, fs::perms::owner_read | fs::perms::owner_write);
        c.make();
        // A new capture for each case lets the comparison below demand exactly one line.
        dorva::testing::LogCapture log;
        // The climb finds nothing in a/b, skips a/.env and ends at root/.env.
        EXPECT_TRUE(core::load_env_file(root / "a" / "b"));
        EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "https://own.example/hook");
        EXPECT_EQ(log.out(), std::vector<std::string>{"⚠️ Skipping " + planted.string() + ": " + c.why});
    }
    // A link is judged by the file it leads to.
    reset();
    write(root / "a" / "b" / "target", "FEEDBACK_WEBHOOK_URL=https://linked.example/hook\n");
    fs::permissions(root / "a" / "b" / "target", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(root / "a" / "b" / "target", planted);
    EXPECT_TRUE(core::load_env_file(root / "a"));
    EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "https://linked.example/hook");
    ::unsetenv("FEEDBACK_WEBHOOK_URL");
    // The link itself is unchanged; opening up its target is enough to have it skipped, and the
    // search goes on to root/.env.
    fs::permissions(root / "a" / "b" / "target", fs::perms::all);
    EXPECT_TRUE(core::load_env_file(root / "a"));
    EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "https://own.example/hook");
}

TEST_F(EnvFile, WhatIsNotASmallRegularFileIsNeverRead) {
    write(root / ".env", "FEEDBACK_WEBHOOK_URL=https://own.example/hook\n");
    const fs::path below = root / "a" / ".env";
    // Skipped, as something nobody can vouch for: a blocking open of the FIFO would wait for ever.
    struct Case {
        const char* what;
        std::function<void()> make;
    } skipped[] = {
        {"a FIFO nobody writes", [&] { ASSERT_EQ(::mkfifo(below.c_str(), 0600), 0); }},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", below); }},
    };
    // Reading /dev/zero to its end would never finish, so a load that returns at all is part of
    // the result.
    for (const auto& c : skipped) {
        SCOPED_TRACE(c.what);
        c.make();
        dorva::testing::LogCapture log;
        EXPECT_TRUE(core::load_env_file(root / "a" / "b"));
        EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "https://own.example/hook");
        EXPECT_EQ(log.out(),
                  std::vector<std::string>{"⚠️ Skipping " + below.string() + ": it is not a regular file"});
        ::unsetenv("FEEDBACK_WEBHOOK_URL");
        fs::remove(below);
    }
    // Far larger than any settings file: an error, and nothing set from it.
    write(below, "FEEDBACK_WEBHOOK_URL=https://big.example/hook\n" + std::string(64 * 1024, '#'));
    // The first line has 46 bytes, so the file has 46 + 65536 = 65582 and is over the limit.
    // Unlike a skipped file this one ends the search: root/.env still holds a usable value, yet
    // the variable stays unset.
    Status big = core::load_env_file(root / "a");
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error(), "could not read .env: it is larger than 65536 bytes");
    EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "<unset>");
}
