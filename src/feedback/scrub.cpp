#include "feedback/scrub.h"

#include <cstddef>
#include <optional>
#include <vector>

#include "common/utf8.h"
#include "feedback/unicode_tables.h"

namespace dorva::feedback {
namespace {

using utf8::CodePoints;

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_separator(char32_t c) { return c == '-' || is_white_space(c); }
bool is_phone_char(char32_t c) { return is_decimal_digit(c) || is_white_space(c) || c == '-' || c == '(' || c == ')'; }

// One pass over one text: finds a match starting exactly at `start`, giving its end.
using Matcher = std::optional<std::size_t> (*)(const CodePoints&, std::size_t start);

struct Scanner {
    const CodePoints& t;
    bool word(std::size_t i) const { return i < t.cp.size() && is_word_character(t.cp[i]); }
    // \b: exactly one side is a word character; outside the text is non-word.
    bool boundary(std::size_t i) const { return (i > 0 && word(i - 1)) != word(i); }
    bool digits(std::size_t& i, int count) const {
        for (int k = 0; k < count; ++k, ++i) {
            if (i >= t.cp.size() || !is_decimal_digit(t.cp[i])) return false;
        }
        return true;
    }
    void skip_optional(std::size_t& i, bool (*accepts)(char32_t)) const {
        if (i < t.cp.size() && accepts(t.cp[i])) ++i;
    }
    // Greedy run of at least `minimum` class characters from i that ends where
    // \b holds, giving back characters until it does.
    std::optional<std::size_t> run_to_boundary(std::size_t i, std::size_t minimum, bool (*in_class)(char32_t)) const {
        std::size_t end = i;
        while (end < t.cp.size() && in_class(t.cp[end])) ++end;
        for (; end >= i + minimum; --end) {
            if (boundary(end)) return end;
        }
        return std::nullopt;
    }
};

// \b\d{4}[-\s]?\d{4}[-\s]?\d{4}[-\s]?\d{4}\b
std::optional<std::size_t> card_number(const CodePoints& t, std::size_t i) {
    Scanner s{t};
    if (!s.boundary(i) || !s.digits(i, 4)) return std::nullopt;
    for (int group = 0; group < 3; ++group) {
        // A separator is never a digit, so taking it when present is the only choice that can go on.
        s.skip_optional(i, is_separator);
        if (!s.digits(i, 4)) return std::nullopt;
    }
    if (!s.boundary(i)) return std::nullopt;
    return i;
}

// \b\d{3}-?\d{2}-?\d{4}\b
std::optional<std::size_t> social_security_number(const CodePoints& t, std::size_t i) {
    Scanner s{t};
    auto hyphen = [](char32_t c) { return c == '-'; };
    if (!s.boundary(i) || !s.digits(i, 3)) return std::nullopt;
    s.skip_optional(i, hyphen);
    if (!s.digits(i, 2)) return std::nullopt;
    s.skip_optional(i, hyphen);
    if (!s.digits(i, 4) || !s.boundary(i)) return std::nullopt;
    return i;
}

// \b\+?[\d\s\-\(\)]{10,}\b
std::optional<std::size_t> phone_number(const CodePoints& t, std::size_t i) {
    Scanner s{t};
    if (!s.boundary(i)) return std::nullopt;
    // The plus sign is outside the run's class, so leaving it out cannot help.
    s.skip_optional(i, [](char32_t c) { return c == '+'; });
    return s.run_to_boundary(i, 10, is_phone_char);
}

// \b[A-Za-z0-9]{32,}\b
std::optional<std::size_t> api_key(const CodePoints& t, std::size_t i) {
    Scanner s{t};
    if (!s.boundary(i)) return std::nullopt;
    return s.run_to_boundary(i, 32, is_ascii_alnum);
}

bool is_email_local_char(char32_t c) {
    return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool is_email_domain_char(char32_t c) { return is_ascii_alnum(c) || c == '.' || c == '-'; }

// An address: local part, "@", a domain whose last label after a dot has two
// or more ASCII letters. Trailing dots and hyphens (a sentence's full stop)
// stay outside. Only a start at the local part's first character matches.
std::optional<std::size_t> email_address(const CodePoints& t, std::size_t i) {
    if (i >= t.cp.size() || !is_email_local_char(t.cp[i])) return std::nullopt;
    if (i > 0 && is_email_local_char(t.cp[i - 1])) return std::nullopt;
    std::size_t at = i;
    while (at < t.cp.size() && is_email_local_char(t.cp[at])) ++at;
    if (at >= t.cp.size() || t.cp[at] != '@') return std::nullopt;
    std::size_t end = at + 1;
    while (end < t.cp.size() && is_email_domain_char(t.cp[end])) ++end;
    while (end > at + 1 && (t.cp[end - 1] == '.' || t.cp[end - 1] == '-')) --end;
    std::size_t label = end;
    while (label > at + 1 && t.cp[label - 1] != '.') --label;
    if (label <= at + 2 || end - label < 2) return std::nullopt;  // needs "x." before the last label
    for (std::size_t k = label; k < end; ++k) {
        char32_t c = t.cp[k];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return std::nullopt;
    }
    return end;
}

// Replace-all: leftmost matches, left to right, never overlapping; the marker
// is copied literally and never searched again in this pass.
std::string replace_all(const std::string& text, Matcher match, std::string_view marker) {
    CodePoints t = utf8::decode(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;  // code-point index up to which the input is in `out`
    std::size_t i = 0;
    while (i < t.cp.size()) {
        auto end = match(t, i);
        if (!end) {
            ++i;
            continue;
        }
        out.append(text, t.offset[copied], t.offset[i] - t.offset[copied]);
        out += marker;
        copied = i = *end;
    }
    out.append(text, t.offset[copied], std::string::npos);
    return out;
}

struct Rule {
    Matcher match;
    std::string_view marker;
};

constexpr Rule kRules[] = {
    {email_address, "[EMAIL_REDACTED]"},
    {card_number, "[CREDIT_CARD_REDACTED]"},
    {social_security_number, "[SSN_REDACTED]"},
    {phone_number, "[PHONE_REDACTED]"},
    {api_key, "[API_KEY_REDACTED]"},
};

}  // namespace

std::string scrub_personal_data(std::string_view text) {
    std::string working(text);
    for (const Rule& rule : kRules) working = replace_all(working, rule.match, rule.marker);
    return working;
}

}  // namespace dorva::feedback
