#pragma once
// The one JSON codec of the back end.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace dorva {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

// Serialises compactly; invalid UTF-8 in strings is replaced rather than throwing.
std::string to_json_text(const json& value);
std::string to_json_text(const ordered_json& value);

// Parses text; nullopt when it is not valid JSON.
std::optional<json> parse_json(std::string_view text);
// The same, keeping the keys in the order of the text.
std::optional<ordered_json> parse_ordered_json(std::string_view text);

// True when arrays and objects in the text nest deeper than max_depth levels
// (brackets inside strings do not count). Serialising a value recurses once
// per level, so text from outside is checked before it is parsed.
bool json_nested_deeper_than(std::string_view text, std::size_t max_depth);

}  // namespace dorva
