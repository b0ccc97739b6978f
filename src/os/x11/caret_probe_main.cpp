// dorvalint-caret: prints the focused application's text caret as "X Y" (screen
// pixels) and exits 0; exits 1 when no focused text tells its caret, 2 when
// the accessibility bus cannot be reached. The desktop layer runs it as a
// child with a short time limit: the accessibility library is synchronous,
// not thread-safe and ties itself to GLib's default main context, which the
// program's GUI thread runs, so it never loads inside the program itself.
#include <atspi/atspi.h>

#include <cstdio>

namespace {

// Bounds on the walk through an application's widgets.
constexpr int kMaxNodes = 4000;
constexpr int kMaxDepth = 40;

bool has_state(AtspiAccessible* accessible, AtspiStateType state) {
    AtspiStateSet* states = atspi_accessible_get_state_set(accessible);
    if (!states) return false;
    bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

// The focused descendant (the node itself included), or null; a new reference.
AtspiAccessible* find_focused(AtspiAccessible* node, int depth, int& budget) {
    if (--budget < 0 || depth > kMaxDepth) return nullptr;
    if (has_state(node, ATSPI_STATE_FOCUSED)) return static_cast<AtspiAccessible*>(g_object_ref(node));
    gint count = atspi_accessible_get_child_count(node, nullptr);
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child) continue;
        AtspiAccessible* found = find_focused(child, depth + 1, budget);
        g_object_unref(child);
        if (found) return found;
    }
    return nullptr;
}

// The focused widget inside the active window of any application.
AtspiAccessible* focused_widget() {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return nullptr;
    AtspiAccessible* focused = nullptr;
    gint apps = atspi_accessible_get_child_count(desktop, nullptr);
    for (gint a = 0; a < apps && !focused; ++a) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, a, nullptr);
        if (!app) continue;
        gint windows = atspi_accessible_get_child_count(app, nullptr);
        for (gint w = 0; w < windows && !focused; ++w) {
            AtspiAccessible* window = atspi_accessible_get_child_at_index(app, w, nullptr);
            if (!window) continue;
            if (has_state(window, ATSPI_STATE_ACTIVE)) {
                int budget = kMaxNodes;
                focused = find_focused(window, 0, budget);
            }
            g_object_unref(window);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return focused;
}

// The caret's top-left corner: the character after it, or past the last one.
bool caret_of(AtspiAccessible* widget, int& x, int& y) {
    AtspiText* text = atspi_accessible_get_text_iface(widget);
    if (!text) return false;
    bool found = false;
    gint offset = atspi_text_get_caret_offset(text, nullptr);
    if (offset >= 0) {
        AtspiRect* at = atspi_text_get_character_extents(text, offset, ATSPI_COORD_TYPE_SCREEN, nullptr);
        if (at && (at->width > 0 || at->height > 0)) {
            x = at->x;
            y = at->y;
            found = true;
        } else if (offset > 0) {
            AtspiRect* before = atspi_text_get_character_extents(text, offset - 1, ATSPI_COORD_TYPE_SCREEN, nullptr);
            if (before && (before->width > 0 || before->height > 0)) {
                x = before->x + before->width;
                y = before->y;
                found = true;
            }
            if (before) g_free(before);
        }
        if (at) g_free(at);
    }
    g_object_unref(text);
    return found;
}

}  // namespace

int main() {
    // A stuck application must not hold the answer up; the parent's limit is the real bound.
    atspi_set_timeout(250, 250);
    if (atspi_init() > 1) {
        std::fputs("the accessibility bus cannot be reached\n", stderr);
        return 2;
    }
    AtspiAccessible* widget = focused_widget();
    if (!widget) {
        std::fputs("no focused widget\n", stderr);
        return 1;
    }
    int x = 0, y = 0;
    bool found = caret_of(widget, x, y);
    g_object_unref(widget);
    if (!found) {
        std::fputs("the focused widget tells no caret\n", stderr);
        return 1;
    }
    std::printf("%d %d\n", x, y);
    return 0;
}
