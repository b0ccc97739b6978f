/*
 * Turns a command's JSON arguments into typed values, one key per call. The typed readers fetch
 * the value through required() or optional(), check its JSON type, and only then convert it. A
 * mismatch ends in fail(), whose ArgumentError run_command_body turns into the command's reply.
 * Reader refers to the request's arguments without copying them, so the request must outlive it.
 */
#include "common/command_args.h"

#include <limits>

namespace dorva::args {

void Reader::fail(const char* key, const std::string& why) const {
    throw ArgumentError("invalid argument `" + std::string(key) + "` for command `" + command_ + "`: " + why);
}

const ordered_json& Reader::required(const char* key) const {
    // A key that is present with null passes here; the typed readers then reject it by its type,
    // while any() returns it.
    if (!args_.is_object() || !args_.contains(key)) fail(key, "missing required key " + std::string(key));
    return args_.at(key);
}

const ordered_json* Reader::optional(const char* key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    // An explicit null counts as missing, so {"a": null} and {} read alike. A value of the wrong
    // type is still an error for the callers, not an absent value.
    if (it == args_.end() || it->is_null()) return nullptr;
    return &*it;
}

bool Reader::boolean(const char* key) const {
    const ordered_json& v = required(key);
    if (!v.is_boolean()) fail(key, "expected a boolean, found " + std::string(v.type_name()));
    return v.get<bool>();
}

std::optional<bool> Reader::optional_boolean(const char* key) const {
    const ordered_json* v = optional(key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) fail(key, "expected a boolean, found " + std::string(v->type_name()));
    return v->get<bool>();
}

std::string Reader::text(const char* key) const {
    const ordered_json& v = required(key);
    if (!v.is_string()) fail(key, "expected a string, found " + std::string(v.type_name()));
    return v.get<std::string>();
}

std::optional<std::string> Reader::optional_text(const char* key) const {
    const ordered_json* v = optional(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "expected a string, found " + std::string(v->type_name()));
    return v->get<std::string>();
}

std::optional<double> Reader::optional_number(const char* key) const {
    const ordered_json* v = optional(key);
    if (!v) return std::nullopt;
    // Integers pass this check as well: 3 comes back as 3.0.
    if (!v->is_number()) fail(key, "expected a number, found " + std::string(v->type_name()));
    return v->get<double>();
}

std::int32_t Reader::int32(const char* key) const {
    const ordered_json& v = required(key);
    bool fits = false;
    // The unsigned case must come first, because is_number_integer() is true for unsigned values
    // too. Read as signed, 18446744073709551615 would turn into -1 and pass. Here 2147483647 fits
    // and 2147483648 does not; 1.0 fails both branches because it is stored as a float.
    if (v.is_number_unsigned()) {
        fits = v.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int32_t>::max());
    } else if (v.is_number_integer()) {
        auto n = v.get<std::int64_t>();
        fits = n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max();
    }
    if (!fits) fail(key, "expected a 32-bit integer");
    return static_cast<std::int32_t>(v.get<std::int64_t>());
}

std::vector<std::string> Reader::text_list(const char* key) const {
    const ordered_json& v = required(key);
    if (!v.is_array()) fail(key, "expected a list of strings, found " + std::string(v.type_name()));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const ordered_json& item : v) {
        // One bad item fails the whole argument, so a caller never gets a partial list. An empty
        // list is valid.
        if (!item.is_string()) fail(key, "expected a list of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::vector<std::uint8_t> Reader::byte_list(const char* key) const {
    // bytes_ is null when the Reader was built from a plain JSON object; then only the list form
    // below can apply.
    if (bytes_) {
        auto carried = bytes_->find(std::string_view(key));
        if (carried != bytes_->end()) return carried->second;
    }
    const ordered_json& v = required(key);
    if (!v.is_array()) fail(key, "expected a list of bytes, found " + std::string(v.type_name()));
    std::vector<std::uint8_t> out;
    out.reserve(v.size());
    for (const ordered_json& item : v) {
        // Both integer forms are checked before the narrowing cast, which would otherwise turn 256
        // into 0 and -1 into 255. A float such as 7.0 is refused.
        bool in_range = item.is_number_unsigned()  ? item.get<std::uint64_t>() <= 255
                        : item.is_number_integer() ? item.get<std::int64_t>() >= 0 && item.get<std::int64_t>() <= 255
                                                   : false;
        if (!in_range) fail(key, "expected a list of integers from 0 to 255");
        out.push_back(static_cast<std::uint8_t>(item.get<std::int64_t>()));
    }
    return out;
}

ordered_json Reader::any(const char* key) const { return required(key); }

// The reference points into the request's own arguments and is valid only as long as they are.
const ordered_json& Reader::object(const char* key) const {
    const ordered_json& v = required(key);
    if (!v.is_object()) fail(key, "expected an object, found " + std::string(v.type_name()));
    return v;
}

const ordered_json* Reader::optional_list(const char* key) const {
    const ordered_json* v = optional(key);
    // Only the outer type is checked; the caller must check the items itself.
    if (v && !v->is_array()) fail(key, "expected a list, found " + std::string(v->type_name()));
    return v;
}

}  // namespace dorva::args
