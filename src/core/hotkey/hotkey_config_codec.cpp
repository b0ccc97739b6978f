/*
 * Converts the hotkey configuration to JSON text and back. Both writers build the same ordered
 * object, so the compact and the indented form agree on keys and order. Reading parses the text
 * while a callback watches for repeated fields, then checks the shape and types of the result.
 * Malformed text comes back as a failed Outcome with the error text, not as an exception.
 */
#include <set>
#include <string>

#include "common/json.h"
#include "core/hotkey/hotkey_config.h"

namespace dorva::core {

namespace {

constexpr const char* kTypeName = "struct HotkeyConfig";
// The order decides which missing field an error names first. The duplicate check uses the same
// list.
const char* const kFields[] = {"modifiers", "key", "display_name"};

ordered_json to_ordered(const state::HotkeyConfig& config) {
    // ordered_json keeps the order of insertion, so these assignments fix the order in the output;
    // plain json would sort the keys.
    ordered_json out = ordered_json::object();
    out["modifiers"] = config.modifiers;
    out["key"] = config.key;
    out["display_name"] = config.display_name;
    return out;
}

// How a decoding error names the value it found.
std::string describe(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case json::value_t::string: return "string " + to_json_text(v);
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

// Thrown by the field readers below and caught in deserialize_hotkey_config.
struct DecodeError {
    std::string text;
};

std::string string_field(const json& v) {
    if (!v.is_string()) throw DecodeError{"invalid type: " + describe(v) + ", expected a string"};
    return v.get<std::string>();
}

std::vector<std::string> string_list_field(const json& v) {
    if (!v.is_array()) throw DecodeError{"invalid type: " + describe(v) + ", expected a sequence"};
    std::vector<std::string> out;
    // A single item that is not a string fails the whole list.
    for (const json& item : v) out.push_back(string_field(item));
    return out;
}

state::HotkeyConfig from_value(const json& v) {
    if (v.is_array()) {
        // The array form goes by position: modifiers, key, display name, as in [["ctrl"], "f9",
        // "Ctrl+F9"].
        if (v.size() != 3)
            throw DecodeError{"invalid length " + std::to_string(v.size()) + ", expected " + kTypeName +
                              " with 3 elements"};
        return {string_list_field(v[0]), string_field(v[1]), string_field(v[2])};
    }
    if (!v.is_object()) throw DecodeError{"invalid type: " + describe(v) + ", expected " + kTypeName};
    // Must come before the lookups below, because operator[] on a const object is undefined for an
    // absent key. Presence is also checked before types: {"key": 5} reports the missing
    // `modifiers`, not the integer.
    for (const char* field : kFields)
        if (!v.contains(field)) throw DecodeError{std::string("missing field `") + field + "`"};
    return {string_list_field(v["modifiers"]), string_field(v["key"]), string_field(v["display_name"])};
}

}  // namespace

std::string serialize_hotkey_config(const state::HotkeyConfig& config) { return to_json_text(to_ordered(config)); }

std::string pretty_hotkey_config(const state::HotkeyConfig& config) {
    // The replace handler puts U+FFFD in place of invalid UTF-8 where the default would throw.
    return to_ordered(config).dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

Outcome<state::HotkeyConfig> deserialize_hotkey_config(std::string_view text) {
    // The parser keeps the last of two equal keys; a field given twice is an
    // error for us, so watch the top-level object's keys as they are read.
    std::string duplicate;
    std::set<std::string> seen;
    auto watch = [&](int depth, json::parse_event_t event, json& parsed) {
        // Depth 1 is a key of the outermost object; keys of nested objects lie deeper and are
        // ignored. Only the first repeated field is remembered.
        if (event == json::parse_event_t::key && depth == 1 && duplicate.empty()) {
            const std::string& name = parsed.get_ref<const std::string&>();
            bool known = false;
            for (const char* field : kFields) known = known || name == field;
            // insert answers false for a name already seen, so {"key": "a", "key": "b"} is a
            // duplicate. Unknown keys may repeat.
            if (known && !seen.insert(name).second) duplicate = name;
        }
        // Answering false would drop the item from the parsed value.
        return true;
    };
    try {
        json value = json::parse(text.begin(), text.end(), watch);
        // Only an object's keys count; an array at the top has none.
        if (!duplicate.empty() && value.is_object())
            return Outcome<state::HotkeyConfig>::fail("duplicate field `" + duplicate + "`");
        return Outcome<state::HotkeyConfig>::ok(from_value(value));
    } catch (const json::exception& e) {
        return Outcome<state::HotkeyConfig>::fail(e.what());
    } catch (const DecodeError& e) {
        return Outcome<state::HotkeyConfig>::fail(e.text);
    }
}

}  // namespace dorva::core
