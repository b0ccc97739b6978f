/*
 * Checks how the foreground window is sorted into terminal, Emacs, word processor or ordinary.
 * Terminals and Emacs are recognised by class or instance name, a word processor by its title, and
 * the title is looked at first. Each case builds a ForegroundWindow from title, class and instance
 * and compares the resulting kind.
 */
#include <gtest/gtest.h>

#include "desktop/window_kind.h"

using namespace dorva;
using namespace dorva::desktop;

// The names real windows give themselves (class, instance), as X reports them.
TEST(WindowKind, TerminalsAndEmacsAreKnownByTheirClassOrInstanceName) {
    struct Case {
        const char* class_name;
        const char* instance;
        WindowKind kind;
    };
    // The names cannot be matched as bare substrings or prefixes: "st" and "st-256color" are
    // terminals but "Steam" is not, and "Emacs-gtk" is Emacs while "Emacspeak-notes" is ordinary.
    // Either name may be empty, and the other then decides; with both empty the window is
    // ordinary.
    const Case cases[] = {
        {"XTerm", "xterm", WindowKind::Terminal},
        {"UXTerm", "uxterm", WindowKind::Terminal},
        {"URxvt", "urxvt", WindowKind::Terminal},
        {"Rxvt", "rxvt", WindowKind::Terminal},
        {"st-256color", "st-256color", WindowKind::Terminal},  // Debian's stterm
        {"st", "st", WindowKind::Terminal},
        {"st-meta-256color", "", WindowKind::Terminal},
        {"Lxterminal", "lxterminal", WindowKind::Terminal},
        {"Gnome-terminal", "gnome-terminal-server", WindowKind::Terminal},
        {"Xfce4-terminal", "xfce4-terminal", WindowKind::Terminal},
        {"Mate-terminal", "mate-terminal", WindowKind::Terminal},
        {"qterminal", "qterminal", WindowKind::Terminal},
        {"Terminator", "terminator", WindowKind::Terminal},
        {"Terminology", "terminology", WindowKind::Terminal},
        {"cool-retro-term", "cool-retro-term", WindowKind::Terminal},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", WindowKind::Terminal},
        {"Eterm", "Eterm", WindowKind::Terminal},
        {"kitty", "kitty", WindowKind::Terminal},
        {"Alacritty", "Alacritty", WindowKind::Terminal},
        {"foot", "foot", WindowKind::Terminal},
        {"footclient", "footclient", WindowKind::Terminal},
        {"konsole", "konsole", WindowKind::Terminal},
        {"yakuake", "yakuake", WindowKind::Terminal},
        {"Tilix", "tilix", WindowKind::Terminal},
        {"Tilda", "tilda", WindowKind::Terminal},
        {"Guake", "guake", WindowKind::Terminal},
        {"Sakura", "sakura", WindowKind::Terminal},
        {"com.mitchellh.ghostty", "ghostty", WindowKind::Terminal},
        {"", "xterm", WindowKind::Terminal},  // only the instance named
        {"Emacs", "emacs", WindowKind::Emacs},
        {"Emacs-gtk", "emacs-gtk", WindowKind::Emacs},
        {"emacs", "", WindowKind::Emacs},
        {"Emacs", "emacs-lucid", WindowKind::Emacs},
        // Neither: names that merely resemble one.
        {"Gedit", "gedit", WindowKind::Ordinary},
        {"Firefox-esr", "Navigator", WindowKind::Ordinary},
        {"Steam", "steam", WindowKind::Ordinary},
        {"Kate", "kate", WindowKind::Ordinary},
        {"Emacspeak-notes", "notes", WindowKind::Ordinary},
        {"", "", WindowKind::Ordinary},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.class_name) + " / " + c.instance);
        // The title is the same for all cases, including the ordinary ones, so the result can come
        // from the class and instance alone. It looks like a shell prompt, which must not make
        // Gedit a terminal.
        EXPECT_EQ(window_kind(os::ForegroundWindow{"user@host: ~", c.class_name, c.instance}), c.kind);
    }
}

// "Terminal" or "Emacs" in a title proves nothing, as any document or web page may be called that.
TEST(WindowKind, ATitleAloneMakesNoTerminalAndAWordProcessorTitleComesFirst) {
    EXPECT_EQ(window_kind(os::ForegroundWindow{"Terminal", "Gedit", "gedit"}), WindowKind::Ordinary);
    EXPECT_EQ(window_kind(os::ForegroundWindow{"Emacs manual", "Firefox-esr", "Navigator"}), WindowKind::Ordinary);
    // Here the two rules disagree: the names say terminal and the title says word processor. The
    // title wins, so swapping the order of the checks would turn this into Terminal.
    EXPECT_EQ(window_kind(os::ForegroundWindow{"notes - Microsoft Word", "XTerm", "xterm"}), WindowKind::WordProcessor);
}
