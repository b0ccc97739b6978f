/*
 * Converts between JSON values and text without throwing on bad UTF-8 or malformed input, and
 * measures nesting by scanning raw text.
 */
#include "common/json.h"

namespace dorva {

std::string to_json_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string to_json_text(const ordered_json& value) {
    return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::optional<json> parse_json(std::string_view text) {
    json parsed = json::parse(text, nullptr, false);
    // A failed parse yields a discarded value. The text "null" is valid and gives a JSON null, not
    // nullopt.
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

std::optional<ordered_json> parse_ordered_json(std::string_view text) {
    ordered_json parsed = ordered_json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

bool json_nested_deeper_than(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // Skipping the escaped character keeps \" from ending the string early.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // With max_depth 1, "[[1]]" stops at its second bracket, while "[1][2]" stays at depth
            // 1.
            if (++depth > max_depth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth check above keeps a stray closing bracket from wrapping the unsigned
            // count.
            --depth;
        }
    }
    return false;
}

}  // namespace dorva
