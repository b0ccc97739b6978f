#include "desktop/window_kind.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "common/utf8.h"

namespace dorva::desktop {

namespace {

// Window texts take part in the word-processor test only this far.
constexpr std::size_t kWindowTextLimit = 511;

std::string leading_characters(const std::string& text, std::size_t count) {
    auto decoded = utf8::decode(text);
    if (decoded.cp.size() <= count) return text;
    return text.substr(0, decoded.offset[count]);
}

bool is_word_processor(const os::ForegroundWindow& window) {
    std::string title = leading_characters(window.title, kWindowTextLimit);
    std::string class_name = leading_characters(window.class_name, kWindowTextLimit);
    auto has = [](const std::string& text, const char* part) { return text.find(part) != std::string::npos; };
    return has(title, "Word") || has(title, "Microsoft") || has(class_name, "Word") || has(class_name, "OpusApp") ||
           has(class_name, "libreoffice-writer");
}

// How a lower-cased class or instance name is matched against a pattern.
enum class Match { Exact, Prefix, Contains };

struct NamePattern {
    std::string_view text;
    Match match;
    WindowKind kind;
};

// Terminals and Emacs by the names their windows give themselves, lower-cased.
// A terminal hands Ctrl+V to its program as the control character ^V, and
// pastes with Shift+Insert (the primary selection; VTE terminals paste the
// clipboard with Ctrl+Shift+V). Emacs runs scroll-up-command on Ctrl+V and
// yanks the clipboard on Shift+Insert.
constexpr NamePattern kNamePatterns[] = {
    {"emacs", Match::Exact, WindowKind::Emacs},  // also Emacs-gtk, emacs-lucid, emacs-pgtk
    {"emacs-", Match::Prefix, WindowKind::Emacs},
    // xterm, uxterm, lxterminal, gnome-terminal, xfce4-terminal, mate-terminal,
    // qterminal, terminator, terminology, cool-retro-term, wezterm, mlterm, aterm, Eterm
    {"term", Match::Contains, WindowKind::Terminal},
    {"st", Match::Exact, WindowKind::Terminal},
    {"st-", Match::Prefix, WindowKind::Terminal},  // st-256color and its variants
    {"stterm", Match::Exact, WindowKind::Terminal},
    {"rxvt", Match::Contains, WindowKind::Terminal},  // rxvt, urxvt, rxvt-unicode
    {"kitty", Match::Exact, WindowKind::Terminal},
    {"alacritty", Match::Exact, WindowKind::Terminal},
    {"foot", Match::Exact, WindowKind::Terminal},
    {"footclient", Match::Exact, WindowKind::Terminal},
    {"konsole", Match::Exact, WindowKind::Terminal},
    {"yakuake", Match::Exact, WindowKind::Terminal},
    {"tilix", Match::Exact, WindowKind::Terminal},
    {"tilda", Match::Exact, WindowKind::Terminal},
    {"guake", Match::Exact, WindowKind::Terminal},
    {"sakura", Match::Exact, WindowKind::Terminal},
    {"ghostty", Match::Exact, WindowKind::Terminal},
    {"com.mitchellh.ghostty", Match::Exact, WindowKind::Terminal},
};

bool matches(std::string_view name, const NamePattern& pattern) {
    switch (pattern.match) {
        case Match::Exact: return name == pattern.text;
        case Match::Prefix: return name.starts_with(pattern.text);
        case Match::Contains: return name.find(pattern.text) != std::string_view::npos;
    }
    return false;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

WindowKind window_kind(const os::ForegroundWindow& window) {
    if (is_word_processor(window)) return WindowKind::WordProcessor;
    const std::string names[] = {lower(window.class_name), lower(window.instance_name)};
    for (const NamePattern& pattern : kNamePatterns) {
        for (const std::string& name : names) {
            if (!name.empty() && matches(name, pattern)) return pattern.kind;
        }
    }
    return WindowKind::Ordinary;
}

}  // namespace dorva::desktop
