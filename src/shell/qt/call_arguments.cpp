#include "shell/qt/call_arguments.h"

#include "shell/qt/carried_bytes.h"

namespace dorva::shell::qt {

bool surely_too_large(const QString& text) { return std::size_t(text.size()) > kMaxCallArgumentBytes; }

std::string too_large_error(std::size_t size) {
    return "Command arguments are too large: " + std::to_string(size) + " bytes, at most " +
           std::to_string(kMaxCallArgumentBytes) + " are accepted";
}

Outcome<ordered_json> parse_call_arguments(const QString& text) {
    if (surely_too_large(text)) return Outcome<ordered_json>::fail(too_large_error(std::size_t(text.size())));
    const QByteArray bytes = text.toUtf8();
    if (std::size_t(bytes.size()) > kMaxCallArgumentBytes)
        return Outcome<ordered_json>::fail(too_large_error(std::size_t(bytes.size())));
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    if (json_nested_deeper_than(view, kMaxCallArgumentDepth))
        return Outcome<ordered_json>::fail("Command arguments are nested deeper than " +
                                   std::to_string(kMaxCallArgumentDepth) + " levels");
    auto args = parse_ordered_json(view);
    if (!args || !args->is_object()) return Outcome<ordered_json>::fail("Command arguments must be a JSON object");
    if (Status unpacked = unpack_carried_bytes(*args); !unpacked) return Outcome<ordered_json>::fail(unpacked.error());
    return Outcome<ordered_json>::ok(std::move(*args));
}

}  // namespace dorva::shell::qt
