/*
 * Writes texts and numbers as Python source, so that the interpreter reads back the same value.
 */
#include "speech/python_literal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "common/utf8.h"

namespace dorva::speech {

std::string python_string_literal(std::string_view raw) {
    std::string out = "\"";
    // The longest escape, \U with eight digits, takes 11 bytes with its terminator.
    char buf[16];
    for (char32_t cp : utf8::decode(raw).cp) {
        switch (cp) {
            case U'\\': out += "\\\\"; continue;
            case U'"': out += "\\\""; continue;
            case U'\n': out += "\\n"; continue;
            case U'\r': out += "\\r"; continue;
            case U'\t': out += "\\t"; continue;
            default: break;
        }
        // Escapes have a fixed width, so a digit that follows is not drawn in: code 1 before "2"
        // gives \x012, read as \x01 and "2".
        if (cp < 0x20 || cp == 0x7F) {
            std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
            continue;
        } else if (cp <= 0xFFFF) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
        } else {
            std::snprintf(buf, sizeof buf, "\\U%08x", static_cast<unsigned>(cp));
        }
        out += buf;
    }
    return out + "\"";
}

std::string python_float_literal(double value) {
    // to_chars would write bare nan or inf, which Python takes for variable names.
    if (std::isnan(value)) return "float(\"nan\")";
    if (std::isinf(value)) return value > 0 ? "float(\"inf\")" : "float(\"-inf\")";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, end);
}

}  // namespace dorva::speech
