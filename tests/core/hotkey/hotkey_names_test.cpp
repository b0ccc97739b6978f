/*
 * Checks how modifier and key names turn into an os::Shortcut and into a text for display.
 * convert_hotkey_names judges the names alone, while parse_hotkey_shortcut also refuses
 * combinations that would swallow ordinary typing, so a bad name is reported before a bad
 * combination. The first two tests run tables through both functions. The display functions go
 * their own way: they refuse nothing, and pass on words the conversion rejects.
 */
#include <gtest/gtest.h>

#include "core/hotkey/hotkey_config.h"

using namespace dorva;
using namespace dorva::core;
using namespace dorva::state;
using os::Shortcut;

TEST(HotkeyNames, ConversionAcceptsTheListedNamesAndRefusesOthersWithTheNameAsSupplied) {
    // `error` is compared only where `expected` is empty, and then as the full text.
    struct Case {
        std::vector<std::string> modifiers;
        std::string key;
        std::optional<Shortcut> expected;
        std::string error;
    };
    const unsigned ctrl_alt = os::kCtrl | os::kAlt;
    // Modifiers are OR-ed into a bit mask, so order and repeats vanish: `cmd` with `win` sets
    // kSuper once. `Super` itself is not an accepted input name, though `meta`, `win` and `cmd`
    // are. Keys are lower-cased before the lookup but not trimmed, which is why ` v` fails while
    // `V` passes.
    const Case cases[] = {
        {{"ctrl", "alt"}, "v", Shortcut{ctrl_alt, "v"}, ""},
        {{"CTRL", "Alt"}, "V", Shortcut{ctrl_alt, "v"}, ""},  // same as the default
        {{"shift"}, "F12", Shortcut{os::kShift, "f12"}, ""},
        {{"ctrl"}, "0", Shortcut{os::kCtrl, "0"}, ""},
        {{"meta"}, "space", Shortcut{os::kSuper, "space"}, ""},
        {{"WIN"}, "Up", Shortcut{os::kSuper, "up"}, ""},
        {{"cmd", "win"}, "left", Shortcut{os::kSuper, "left"}, ""},
        {{"ctrl", "ctrl"}, "down", Shortcut{os::kCtrl, "down"}, ""},  // twice is once
        {{"alt"}, "right", Shortcut{os::kAlt, "right"}, ""},
        {{"alt"}, "f1", Shortcut{os::kAlt, "f1"}, ""},
        {{"ctrl"}, "\u212A", Shortcut{os::kCtrl, "k"}, ""},  // Kelvin sign lower-cases to k
        // Modifiers are examined before the key, and named as supplied.
        {{"ctrl", "Super"}, "Q1", std::nullopt, "Unsupported modifier: Super"},
        {{"Hyper"}, "v", std::nullopt, "Unsupported modifier: Hyper"},
        {{""}, "v", std::nullopt, "Unsupported modifier: "},
        {{"ctrl"}, "F13", std::nullopt, "Unsupported key: F13"},
        {{"ctrl"}, "f0", std::nullopt, "Unsupported key: f0"},
        {{"ctrl"}, "enter", std::nullopt, "Unsupported key: enter"},
        {{"ctrl"}, "Esc", std::nullopt, "Unsupported key: Esc"},
        {{"ctrl"}, "", std::nullopt, "Unsupported key: "},
        {{"ctrl"}, "ab", std::nullopt, "Unsupported key: ab"},
        {{"ctrl"}, "\xC3\xA4", std::nullopt, "Unsupported key: \xC3\xA4"},
        {{"ctrl"}, " v", std::nullopt, "Unsupported key:  v"},
    };
    for (const Case& c : cases) {
        // Both functions must agree on every row here, so the accepted rows also have to satisfy
        // the typing rule. The display name `ignored` shows that this text plays no part in the
        // result.
        EXPECT_EQ(static_cast<bool>(convert_hotkey_names({c.modifiers, c.key, "ignored"})), c.expected.has_value())
            << c.key;
        auto got = parse_hotkey_shortcut({c.modifiers, c.key, "ignored"});
        if (c.expected) {
            ASSERT_TRUE(got) << c.key << ": " << got.error();
            EXPECT_EQ(got.value(), *c.expected) << c.key;
        } else {
            ASSERT_FALSE(got) << c.key;
            EXPECT_EQ(got.error(), c.error);
        }
    }
}

// A hotkey takes its keys from every program: none may be the user's typing.
TEST(HotkeyNames, AHotkeyMustLeaveTypingAlone) {
    struct Case {
        std::vector<std::string> modifiers;
        std::string key;
        std::string error;  // empty: accepted
    };
    // Without a modifier every key is refused, even F5 and the arrow. Shift alone is refused for
    // keys that type something (letters, digits, space) but passes with f5 and up. `Shift` plus
    // `shift` is still one modifier, so writing it twice does not help.
    const Case cases[] = {
        {{}, "a", kModifierRequired},
        {{}, "7", kModifierRequired},
        {{}, "space", kModifierRequired},
        {{}, "F5", kModifierRequired},
        {{}, "up", kModifierRequired},
        {{"shift"}, "a", kShiftNotEnough},
        {{"Shift", "shift"}, "Z", kShiftNotEnough},
        {{"shift"}, "1", kShiftNotEnough},
        {{"shift"}, "space", kShiftNotEnough},
        {{"shift"}, "f5", ""},
        {{"shift"}, "up", ""},
        {{"shift", "ctrl"}, "a", ""},
        {{"alt"}, "a", ""},
        {{"win"}, "space", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto names = convert_hotkey_names({c.modifiers, c.key, "ignored"});
        // Settles that the names convert, so a refusal below can come only from the typing rule.
        ASSERT_TRUE(names) << names.error();  // the names themselves are fine
        auto got = parse_hotkey_shortcut({c.modifiers, c.key, "ignored"});
        if (c.error.empty()) {
            EXPECT_TRUE(got) << got.error();
        } else {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.error);
        }
    }
    // Names are examined first.
    EXPECT_EQ(parse_hotkey_shortcut({{}, "enter", ""}).error(), "Unsupported key: enter");
}

TEST(HotkeyNames, DisplayNames) {
    // Known words match in any letter case; an unknown one such as `hyper` comes back as it was
    // given instead of as an error.
    const std::pair<const char*, const char*> words[] = {
        {"ctrl", "Ctrl"}, {"CTRL", "Ctrl"}, {"alt", "Alt"},     {"Shift", "Shift"}, {"meta", "Super"},
        {"win", "Super"}, {"Cmd", "Super"}, {"Super", "Super"}, {"hyper", "hyper"},
    };
    for (const auto& [in, out] : words) EXPECT_EQ(modifier_display_name(in), out) << in;

    EXPECT_EQ(hotkey_display_name({"ctrl", "shift"}, "f5"), "Ctrl+Shift+F5");
    EXPECT_EQ(hotkey_display_name({"alt", "WIN"}, "space"), "Alt+Super+SPACE");
    // The plus sign stands before the key even when no modifier precedes it.
    EXPECT_EQ(hotkey_display_name({}, "a"), "+A");
    EXPECT_EQ(hotkey_display_name({"ctrl", "shift"}, "r"), "Ctrl+Shift+R");
}
