/*
 * Exercises saving, loading and locating the hotkey configuration on a real file system. A
 * ConfigFolder first leads APPDATA to a temporary folder; the test then saves a configuration or
 * plants something at the file's path. Results are judged by the bytes on disk, the value loaded
 * and the captured log lines. Loading reports no error to its caller but answers the default, so
 * the log line is what tells one cause from another, while saving returns its error text.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "core/hotkey/hotkey_config.h"
#include "hotkey_test_support.h"

using namespace dorva::core;
using namespace dorva::state;
using hotkey_test::ConfigFolder;
using hotkey_test::LogCapture;
namespace fs = std::filesystem;

TEST(HotkeyConfigFile, SavesTheDefaultLayoutUnderAppdataAndLoadsItBack) {
    // Has to exist before the first save or load: until then the environment still leads to the
    // user's own configuration.
    ConfigFolder folder;
    LogCapture logs;
    // ConfigFolder makes the root alone, so this save also has to create the `Dorvalint` folder.
    ASSERT_TRUE(save_hotkey_config(default_hotkey_config()));
    EXPECT_EQ(folder.read_file(),
              "{\n  \"modifiers\": [\n    \"ctrl\",\n    \"alt\"\n  ],\n  \"key\": \"v\",\n"
              "  \"display_name\": \"Ctrl+Alt+V\"\n}");
    EXPECT_TRUE(logs.has("💾 Saved hotkey config to: " + folder.file().string()));
    // Nothing but the file is left in the folder (no temporary from the replace).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.file().parent_path()), fs::directory_iterator()), 1);

    const HotkeyConfig shift_r{{"ctrl", "shift"}, "r", "Ctrl+Shift+R"};
    ASSERT_TRUE(save_hotkey_config(shift_r));
    const HotkeyConfig alt_a{{"alt"}, "a", "Alt+A"};
    ASSERT_TRUE(save_hotkey_config(alt_a));  // shorter text: the old content must not linger
    EXPECT_EQ(folder.read_file(),
              "{\n  \"modifiers\": [\n    \"alt\"\n  ],\n  \"key\": \"a\",\n  \"display_name\": \"Alt+A\"\n}");
    // Drops what the saves logged, so the next check sees the load's lines.
    logs.clear();
    EXPECT_EQ(load_hotkey_config(), alt_a);
    EXPECT_TRUE(logs.has("📂 Loaded hotkey config from: " + folder.file().string()));
    // An empty modifier list is written as "[]" on the key's line.
    ASSERT_TRUE(save_hotkey_config({{}, "f5", "+F5"}));
    EXPECT_EQ(folder.read_file(), "{\n  \"modifiers\": [],\n  \"key\": \"f5\",\n  \"display_name\": \"+F5\"\n}");
}

TEST(HotkeyConfigFile, LoadFallsBackToTheDefaultWithTheRightLine) {
    using Make = std::function<void(const fs::path&)>;
    // The returned function keeps its own copy of the content, since it runs long after this
    // call's argument is gone. The temporary stream is closed at the end of its statement, so the
    // whole text is on disk before the load.
    auto text = [](std::string content) -> Make {
        return [content](const fs::path& file) { std::ofstream(file, std::ios::binary) << content; };
    };
    // `line` may be just the start of the message, as in the truncated and empty rows, where the
    // parser's own detail follows.
    struct Case {
        const char* what;
        Make make;  // none: no file
        std::string line;
    };
    // Differs from the default on purpose: a load that ignored the size bound would return Ctrl+R
    // and fail the comparison. The text is 56 bytes long, so 16384 spaces after it make 16440.
    const std::string valid = R"({"modifiers":["ctrl"],"key":"r","display_name":"Ctrl+R"})";
    // Two kinds of fallback: what cannot be read as a regular file of UTF-8 text counts as no
    // configuration, while text that is too long, malformed or against the modifier rules is
    // logged as a parse failure with its reason.
    const Case cases[] = {
        {"no file", nullptr, "📂 No existing hotkey config found, using default"},
        {"a folder in its place", [](const fs::path& f) { fs::create_directories(f); },
         "📂 No existing hotkey config found, using default"},
        // A blocking open would wait for a writer for ever.
        {"a FIFO nobody writes", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0600), 0); },
         "📂 No existing hotkey config found, using default"},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         "📂 No existing hotkey config found, using default"},
        {"valid but padded past 16 KiB", text(valid + std::string(16 * 1024, ' ')),
         "⚠️ Failed to parse hotkey config: it is larger than 16384 bytes, using default"},
        {"not UTF-8", text("{\"modifiers\":[],\"key\":\"\xff\",\"display_name\":\"x\"}"),
         "📂 No existing hotkey config found, using default"},
        {"truncated", text("{\n  \"modifiers\": [\n    \"ctrl\",\n    \"al"), "⚠️ Failed to parse hotkey config: "},
        {"empty", text(""), "⚠️ Failed to parse hotkey config: "},
        {"no display_name", text(R"({"modifiers":["ctrl"],"key":"r"})"),
         "⚠️ Failed to parse hotkey config: missing field `display_name`, using default"},
        // A hotkey that would take the user's typing from every program.
        {"no modifier", text(R"({"modifiers":[],"key":"a","display_name":"A"})"),
         "⚠️ Failed to parse hotkey config: At least one modifier key (Ctrl, Alt, Shift or Super) is required for "
         "safety, using default"},
        {"a function key alone", text(R"({"modifiers":[],"key":"F5","display_name":"F5"})"),
         "⚠️ Failed to parse hotkey config: At least one modifier key (Ctrl, Alt, Shift or Super) is required for "
         "safety, using default"},
        {"Shift with a letter", text(R"({"modifiers":["Shift"],"key":"A","display_name":"Shift+A"})"),
         "⚠️ Failed to parse hotkey config: Shift alone is not enough for safety: add Ctrl, Alt or Super, using "
         "default"},
    };
    for (const Case& c : cases) {
        // A new folder for each row, because a directory, FIFO or link left by one row would be in
        // the way of the next.
        ConfigFolder folder;
        // Creates the parent only; the path of the file itself must stay free for the row to fill.
        fs::create_directories(folder.file().parent_path());
        // A row made with nullptr holds an empty function, and calling that would throw.
        if (c.make) c.make(folder.file());
        LogCapture logs;
        EXPECT_EQ(load_hotkey_config(), default_hotkey_config()) << c.what;
        EXPECT_TRUE(logs.has(c.line)) << c.what;
        EXPECT_FALSE(logs.has("📂 Loaded hotkey config from: ")) << c.what;
    }
    // Up to the bound, padding and all, it loads.
    ConfigFolder folder;
    // 16384 - 56 = 16328 spaces bring the file to exactly 16384 bytes, the largest size accepted.
    folder.write_file(valid + std::string(16 * 1024 - valid.size(), ' '));
    EXPECT_EQ(load_hotkey_config(), (HotkeyConfig{{"ctrl"}, "r", "Ctrl+R"}));
}

TEST(HotkeyConfigFile, FolderChoiceAndPathFailures) {
    // Its destructor puts all three variables back, so the test may change them freely.
    ConfigFolder folder;
    // Without APPDATA the XDG folder holds it, then ~/.config.
    unsetenv("APPDATA");
    setenv("XDG_CONFIG_HOME", (folder.root() / "xdg").c_str(), 1);
    EXPECT_EQ(hotkey_config_path().value(), folder.root() / "xdg" / "Dorvalint" / "hotkey_config.json");
    // Nothing has been saved yet: asking for the path is what creates the folder.
    EXPECT_TRUE(fs::is_directory(folder.root() / "xdg" / "Dorvalint"));
    // Must go before HOME is tried, as the XDG folder is preferred while it is set.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", (folder.root() / "home").c_str(), 1);
    EXPECT_EQ(hotkey_config_path().value(), folder.root() / "home" / ".config" / "Dorvalint" / "hotkey_config.json");

    // No folder at all: the error names the variables that were looked at,
    // and APPDATA only when it was set (and unusable).
    unsetenv("HOME");
    // A null `appdata` leaves the variable unset.
    struct NoFolder {
        const char* appdata;
        const char* error;
    };
    // The \xff byte can never occur in UTF-8, so the second row has an APPDATA that is set but
    // refused, and the error then names that variable.
    for (const NoFolder& c : {NoFolder{nullptr, "Failed to get XDG_CONFIG_HOME or HOME environment variable"},
                              NoFolder{"/not\xff/utf8", "Failed to get APPDATA environment variable"}}) {
        if (c.appdata) setenv("APPDATA", c.appdata, 1);
        LogCapture logs;
        auto saved = save_hotkey_config(default_hotkey_config());
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), c.error);
        // The same failure that stops a save costs a load nothing but its log line: the caller
        // still gets a usable configuration.
        EXPECT_EQ(load_hotkey_config(), default_hotkey_config());
        EXPECT_TRUE(logs.has(std::string("⚠️ Failed to get config file path: ") + c.error + ", using default"))
            << c.error;
        unsetenv("APPDATA");
    }
    // A plain file where the folder must go.
    std::ofstream(folder.root() / "blocker") << "x";
    // `blocker` is a regular file, so no `Dorvalint` folder can be made beneath it.
    setenv("APPDATA", (folder.root() / "blocker").c_str(), 1);
    auto saved = save_hotkey_config(default_hotkey_config());
    ASSERT_FALSE(saved);
    // rfind with position 0 tests for a prefix; the system's own reason follows it and is left
    // open.
    EXPECT_EQ(saved.error().rfind("Failed to create config directory: ", 0), 0u) << saved.error();
}

TEST(HotkeyConfigFile, AFailedWriteNamesThePathAndLeavesNoTemporary) {
    ConfigFolder folder;
    // This makes a directory at the file's own path, and `inside` keeps it from being empty, so
    // neither a rename over it nor a plain removal can succeed.
    fs::create_directories(folder.file() / "inside");  // a folder cannot be replaced by the file
    auto saved = save_hotkey_config(default_hotkey_config());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().rfind("Failed to write hotkey config to " + folder.file().string() + ": ", 0), 0u)
        << saved.error();
    // The failed save must not have cleared away what stood in its place.
    EXPECT_TRUE(fs::is_directory(folder.file() / "inside"));
    // The one entry is the directory planted above; a forgotten temporary would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.file().parent_path()), fs::directory_iterator()), 1);
}
