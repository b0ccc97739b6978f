#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/env_file.h"

using namespace dorva;
namespace fs = std::filesystem;

namespace {
struct EnvFile : ::testing::Test {
    fs::path root;
    void SetUp() override {
        root = fs::temp_directory_path() / ("env-test-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root / "a" / "b");
        for (const char* k : {"FEEDBACK_WEBHOOK_URL", "WEBHOOK_SECRET", "LD_LIBRARY_PATH_TEST_ONLY"}) ::unsetenv(k);
    }
    void TearDown() override { fs::remove_all(root); }
    void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    static std::string env(const char* k) {
        const char* v = std::getenv(k);
        return v ? v : "<unset>";
    }
};
}  // namespace

TEST_F(EnvFile, FoundInAParentAndOnlyTheFeedbackKeysAreTaken) {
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
    write(root / ".env", "FEEDBACK_WEBHOOK_URL=https://x\nthis line has no equals sign\n");
    Status bad = core::load_env_file(root);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Error parsing line 2");
    EXPECT_EQ(env("FEEDBACK_WEBHOOK_URL"), "<unset>");
    write(root / ".env", "WEBHOOK_SECRET=\"unterminated\n");
    EXPECT_FALSE(core::load_env_file(root));
}
