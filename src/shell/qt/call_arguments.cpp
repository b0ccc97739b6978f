/*
 * Turns a call's text into a JSON object, running the cheap checks first: size, then nesting, then
 * the parse.
 */
#include "shell/qt/call_arguments.h"

namespace dorva::shell::qt {

bool surely_too_large(const QString& text) { return std::size_t(text.size()) > kMaxCallArgumentBytes; }

std::string too_large_error(std::size_t size) {
    return "Command arguments are too large: " + std::to_string(size) + " bytes, at most " +
           std::to_string(kMaxCallArgumentBytes) + " are accepted";
}

Outcome<ordered_json> parse_call_arguments(const QString& text) {
    using Parsed = Outcome<ordered_json>;
    if (surely_too_large(text)) return Parsed::fail(too_large_error(std::size_t(text.size())));
    const QByteArray utf8 = text.toUtf8();
    // The first check counts UTF-16 units, this one real bytes: 20,000,000 two-byte characters
    // pass there but make 40,000,000 bytes here, over the 33,554,432 allowed.
    if (std::size_t(utf8.size()) > kMaxCallArgumentBytes)
        return Parsed::fail(too_large_error(std::size_t(utf8.size())));
    const std::string_view view(utf8.constData(), std::size_t(utf8.size()));
    if (json_nested_deeper_than(view, kMaxCallArgumentDepth))
        return Parsed::fail("Command arguments are nested deeper than " + std::to_string(kMaxCallArgumentDepth) +
                            " levels");
    auto args = parse_ordered_json(view);
    // Valid JSON that is not an object, such as a list, is refused like malformed text.
    if (!args || !args->is_object()) return Parsed::fail("Command arguments must be a JSON object");
    return Parsed::ok(std::move(*args));
}

}  // namespace dorva::shell::qt
