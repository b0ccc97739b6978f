/*
 * Turns a command's JSON argument into a FeedbackData or into the text of a refusal. The argument
 * reader finds the value and frames every reason with the command and key names, while the decoder
 * below it picks an object or an array reader by the value's shape. Both of those fill a Draft
 * through take_field, so a field obeys the same type rules in either shape, and both stop at the
 * first error. Only types, presence and the rating's 0 to 255 range are judged here, not the
 * content or length of the texts.
 */
#include "feedback/feedback_decode.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

namespace dorva::feedback {
namespace {

constexpr std::string_view kCommand = "submit_feedback";
constexpr std::string_view kKey = "feedbackData";

enum class Field { Name, Email, FeedbackType, Rating, Message, AppVersion, Timestamp };

// Must stay in the order of Field: an index found here is cast to a Field, and a Field is cast
// back to index this table and Draft::seen. The same order gives the positions of the array form,
// so position 3 is the rating.
constexpr std::array<std::string_view, 7> kFieldKeys = {"name",    "email",       "feedback_type", "rating",
                                                        "message", "app_version", "timestamp"};

// Compares byte for byte, so "Rating" is not "rating"; an unknown key gives nullopt and the caller
// skips it.
std::optional<Field> match_feedback_field(std::string_view key) {
    for (std::size_t i = 0; i < kFieldKeys.size(); ++i) {
        if (kFieldKeys[i] == key) return static_cast<Field>(i);
    }
    return std::nullopt;
}

std::string invalid_type(const json& value, std::string_view expected) {
    return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

// to_chars writes the shortest text that reads back as the same double, which for 4.0 is "4". The
// added ".0" keeps such a value distinguishable from an integer in the message. Text with a point
// or an exponent, and "inf" or "nan" (caught by the letters i and n), stays as it is.
std::string describe_float(double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (text.find_first_of(".eEin") == std::string::npos) text += ".0";
    return text;
}

// Quotes, backslashes, tabs and line breaks are escaped; other bytes, including those of
// multi-byte UTF-8 characters, are copied unchanged.
std::string describe_string(const std::string& text) {
    std::string out = "string \"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

// Holds one record under construction and which fields have been seen.
struct Draft {
    FeedbackData record;
    // Indexed by Field. Needed because an absent rating would otherwise look like a given 0, and
    // an absent text like an empty one.
    std::array<bool, 7> seen{};
};

// Decodes one field's value into the draft; the error is the reason text.
std::optional<std::string> take_field(Draft& draft, Field field, const json& value) {
    FeedbackData& r = draft.record;
    // Set before the value is judged, which is harmless because an error makes both callers drop
    // the whole draft.
    draft.seen[static_cast<std::size_t>(field)] = true;
    switch (field) {
        case Field::Name:
        case Field::Email: {
            auto& slot = field == Field::Name ? r.name : r.email;
            // Null is accepted for the two optional fields only and means the same as leaving the
            // key out of an object.
            if (value.is_null()) {
                slot.reset();
                return std::nullopt;
            }
            if (!value.is_string()) return invalid_type(value, "a string");
            slot = value.get_ref<const std::string&>();
            return std::nullopt;
        }
        case Field::Rating: {
            // Parsed text gives unsigned numbers for non-negative integers, but a
            // value built in code may hold them as signed: judge the value.
            if (!value.is_number_integer()) return invalid_type(value, "u8");
            // Each representation is read in its own signedness, so a huge unsigned value cannot
            // turn negative before the comparison. 256 is refused as "invalid value: integer
            // `256`, expected u8", whereas 4.0 has already failed above as an invalid type.
            bool fits = value.is_number_unsigned() ? value.get<std::uint64_t>() <= 255
                                                   : value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 255;
            if (!fits) return "invalid value: " + describe_json_value(value) + ", expected u8";
            // Either representation can be read as signed here, since the value is known to lie in
            // 0 to 255.
            r.rating = static_cast<std::uint8_t>(value.get<std::int64_t>());
            return std::nullopt;
        }
        case Field::FeedbackType:
        case Field::Message:
        case Field::AppVersion:
        case Field::Timestamp: {
            if (!value.is_string()) return invalid_type(value, "a string");
            std::string& slot = field == Field::FeedbackType ? r.feedback_type
                                : field == Field::Message    ? r.message
                                : field == Field::AppVersion ? r.app_version
                                                             : r.timestamp;
            slot = value.get_ref<const std::string&>();
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The first bad value in key order decides the error: with both "message" and "rating" wrong, the
// message is reported. Missing fields are looked for only after every present one has decoded, so
// a wrong type wins over an absence.
Outcome<FeedbackData> visit_feedback_data_map(const json& object) {
    Draft draft;
    // The codec keeps object members in ascending byte order of their keys.
    for (const auto& [key, value] : object.items()) {
        auto field = match_feedback_field(key);
        if (!field) continue;
        if (auto error = take_field(draft, *field, value)) return Outcome<FeedbackData>::fail(*error);
    }
    // Runs in declared order, so an empty object reports `feedback_type`. Name and email are not
    // listed because their absence is a valid state.
    for (Field required : {Field::FeedbackType, Field::Rating, Field::Message, Field::AppVersion, Field::Timestamp}) {
        auto index = static_cast<std::size_t>(required);
        if (!draft.seen[index]) {
            return Outcome<FeedbackData>::fail("missing field `" + std::string(kFieldKeys[index]) + "`");
        }
    }
    return Outcome<FeedbackData>::ok(std::move(draft.record));
}

// Elements are taken by position, so all seven must be there, with null standing for an absent
// name or email.
Outcome<FeedbackData> visit_feedback_data_array(const json& array) {
    Draft draft;
    std::size_t index = 0;
    for (const json& element : array) {
        // Reached only by an eighth element, after the first seven have decoded; a bad value among
        // those is therefore reported instead of the length. The text gives the full size of the
        // array, not the position reached.
        if (index == kFieldKeys.size()) {
            return Outcome<FeedbackData>::fail("invalid length " + std::to_string(array.size()) +
                                               ", expected fewer elements in array");
        }
        if (auto error = take_field(draft, static_cast<Field>(index), element)) {
            return Outcome<FeedbackData>::fail(*error);
        }
        ++index;
    }
    // A short array stops here with the number of elements it had, for example "invalid length 5".
    if (index < kFieldKeys.size()) {
        return Outcome<FeedbackData>::fail("invalid length " + std::to_string(index) +
                                           ", expected struct FeedbackData with 7 elements");
    }
    return Outcome<FeedbackData>::ok(std::move(draft.record));
}

}  // namespace

// Signed and unsigned integers read alike in the message, so the wording does not depend on how
// the codec stored the number.
std::string describe_json_value(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
        case json::value_t::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
        case json::value_t::number_float: return "floating point `" + describe_float(value.get<double>()) + "`";
        case json::value_t::string: return describe_string(value.get_ref<const std::string&>());
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        case json::value_t::binary: return "byte array";
        case json::value_t::discarded: break;
    }
    return "unknown value";
}

// Any other shape is refused by type; null, for instance, gives "invalid type: null, expected
// struct FeedbackData".
Outcome<FeedbackData> deserialize_feedback_data(const json& value) {
    if (value.is_object()) return visit_feedback_data_map(value);
    if (value.is_array()) return visit_feedback_data_array(value);
    return Outcome<FeedbackData>::fail(invalid_type(value, "struct FeedbackData"));
}

Outcome<FeedbackData> read_feedback_data_arg(const CommandRequest& request) {
    auto framed = [](const std::string& reason) {
        return Outcome<FeedbackData>::fail("invalid args `" + std::string(kKey) + "` for command `" +
                                           std::string(kCommand) + "`: " + reason);
    };
    const std::string command(kCommand);
    const std::string key(kKey);
    // A raw-bytes request reaches the back end as a binary value.
    if (request.args.is_binary()) {
        return framed("command " + command + " expected a value for key " + key +
                      " but the IPC call used a bytes payload");
    }
    // Arguments that are no object at all get the same reason as an object without the key. A key
    // that is present but null passes both tests and is refused by the decoder instead.
    if (!request.args.is_object()) return framed("command " + command + " missing required key " + key);
    auto it = request.args.find(key);
    if (it == request.args.end()) return framed("command " + command + " missing required key " + key);
    auto decoded = deserialize_feedback_data(*it);
    if (!decoded) return framed(decoded.error());
    return decoded;
}

}  // namespace dorva::feedback
