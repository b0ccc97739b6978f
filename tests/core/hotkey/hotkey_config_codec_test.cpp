/*
 * Checks the text form of a HotkeyConfig in both directions, without touching the disk. The first
 * test pins the exact bytes of the compact and the indented writer. The second runs a table of
 * texts through the reader and compares either the value or a part of the error. The last feeds
 * the output of both writers back to the reader, so a change to one side alone shows up here.
 */
#include <gtest/gtest.h>

#include "core/hotkey/hotkey_config.h"

using namespace dorva::core;
using namespace dorva::state;

TEST(HotkeyConfigCodec, WritesTheFixedLayouts) {
    EXPECT_EQ(serialize_hotkey_config(default_hotkey_config()),
              R"({"modifiers":["ctrl","alt"],"key":"v","display_name":"Ctrl+Alt+V"})");
    // Eight lines, no line break after the closing brace.
    EXPECT_EQ(pretty_hotkey_config(default_hotkey_config()),
              "{\n"
              "  \"modifiers\": [\n"
              "    \"ctrl\",\n"
              "    \"alt\"\n"
              "  ],\n"
              "  \"key\": \"v\",\n"
              "  \"display_name\": \"Ctrl+Alt+V\"\n"
              "}");
    // The braces fill modifiers, key and display name in that order. With no modifiers the list
    // closes on its own line, so the text has five lines where the default has eight.
    EXPECT_EQ(pretty_hotkey_config({{}, "a", "+A"}),
              "{\n  \"modifiers\": [],\n  \"key\": \"a\",\n  \"display_name\": \"+A\"\n}");
    // Quotes and non-ASCII text as a standard encoder writes them.
    EXPECT_EQ(serialize_hotkey_config({{"ctrl"}, "\"", "Ctrl+\xC3\x84"}),
              "{\"modifiers\":[\"ctrl\"],\"key\":\"\\\"\",\"display_name\":\"Ctrl+\xC3\x84\"}");
}

TEST(HotkeyConfigCodec, ReadsEveryAcceptedFormAndRefusesTheRest) {
    const HotkeyConfig shift_r{{"ctrl", "shift"}, "r", "Ctrl+Shift+R"};
    // An empty `expected` marks a text that must be refused; `error_part` is looked at in those
    // rows alone.
    struct Case {
        const char* text;
        std::optional<HotkeyConfig> expected;
        const char* error_part;
    };
    // Members may come in any order and unknown ones are skipped whole: the `key` nested inside
    // `extra` does not count as a second `key`. The array form goes by position, so it needs
    // exactly three elements.
    const Case cases[] = {
        {R"({"modifiers":["ctrl","shift"],"key":"r","display_name":"Ctrl+Shift+R"})", shift_r, ""},
        {R"({"display_name":"Ctrl+Shift+R","key":"r","modifiers":["ctrl","shift"]})", shift_r, ""},
        {R"({"modifiers":["ctrl","shift"],"key":"r","display_name":"Ctrl+Shift+R","extra":[1,{"key":2}]})", shift_r, ""},
        {R"([["ctrl","shift"],"r","Ctrl+Shift+R"])", shift_r, ""},
        {R"({"modifiers":[],"key":"enter","display_name":"x"})", HotkeyConfig{{}, "enter", "x"}, ""},  // not validated
        {R"({"modifiers":["ctrl"],"key":"r"})", std::nullopt, "missing field `display_name`"},
        {R"({"modifiers":["ctrl"],"key":"r","key":"s","display_name":"x"})", std::nullopt, "duplicate field `key`"},
        {R"({"modifiers":"ctrl","key":"r","display_name":"x"})", std::nullopt, "expected a sequence"},
        {R"({"modifiers":["ctrl",1],"key":"r","display_name":"x"})", std::nullopt, "invalid type: integer `1`"},
        {R"({"modifiers":[],"key":null,"display_name":"x"})", std::nullopt, "invalid type: null, expected a string"},
        {R"([["ctrl"],"r"])", std::nullopt, "invalid length 2, expected struct HotkeyConfig with 3 elements"},
        {R"("Ctrl+Alt+V")", std::nullopt, "expected struct HotkeyConfig"},
        {R"({"modifiers":["ctrl","alt"],"key":"v","displ)", std::nullopt, "parse error"},  // truncated
        {"", std::nullopt, "parse error"},
    };
    for (const Case& c : cases) {
        auto got = deserialize_hotkey_config(c.text);
        if (c.expected) {
            ASSERT_TRUE(got) << c.text << ": " << got.error();
            EXPECT_EQ(got.value(), *c.expected) << c.text;
        } else {
            ASSERT_FALSE(got) << c.text;
            // A part is enough, because the reader's message may carry more detail around it.
            EXPECT_NE(got.error().find(c.error_part), std::string::npos) << c.text << " -> " << got.error();
        }
    }
}

TEST(HotkeyConfigCodec, WhatIsWrittenReadsBackUnchanged) {
    // The third value would not survive any tidying: `WIN` is in upper case, and its display name
    // differs from the `Alt+Super+SPACE` that hotkey_display_name makes of the same names.
    for (const HotkeyConfig& c : {default_hotkey_config(), HotkeyConfig{{}, "a", "+A"},
                                  HotkeyConfig{{"alt", "WIN"}, "space", "Alt+Win+SPACE"}}) {
        EXPECT_EQ(deserialize_hotkey_config(pretty_hotkey_config(c)).value(), c);
        EXPECT_EQ(deserialize_hotkey_config(serialize_hotkey_config(c)).value(), c);
    }
}
