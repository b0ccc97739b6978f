// Test helper: another X client that holds a key combination, e.g.
// "x11_grab_key ctrl+alt+k". Prints "grabbed" once the server granted it (or
// "refused" and exits 1), then holds it until killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "os/x11/x11_headers.h"

namespace {
// Turns the argument into a modifier mask and one key, grabs it on the root window and reports the
// outcome. XGrabKey's return tells nothing: a refusal arrives later as an X error, which the
// handler stores here. So the handler is set before the grabs, and this is read only after XSync.
int grab_error = Success;
int remember_error(Display*, XErrorEvent* e) {
    grab_error = e->error_code;
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ctrl+alt+k\n", argv[0]);
        return 2;
    }
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    unsigned mask = 0;
    std::string spec = argv[1], key;
    // For ctrl+alt+k start is 0, 5, 9 and then 11, past the size of 10.
    for (std::size_t start = 0; start <= spec.size();) {
        std::size_t end = spec.find('+', start);
        if (end == std::string::npos) end = spec.size();
        std::string part = spec.substr(start, end - start);
        if (part == "ctrl")
            mask |= ControlMask;
        else if (part == "alt")
            mask |= Mod1Mask;
        else if (part == "shift")
            mask |= ShiftMask;
        else if (part == "super")
            mask |= Mod4Mask;
        else
            key = part;
        start = end + 1;
    }
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key.c_str()));
    if (!code) {
        std::fprintf(stderr, "no key %s\n", key.c_str());
        return 2;
    }
    XSetErrorHandler(remember_error);
    // X matches modifiers exactly, so the key is also grabbed with Caps Lock, Mod2 (usually Num
    // Lock) and both; one error means "refused".
    for (unsigned lock : {0u, static_cast<unsigned>(LockMask), static_cast<unsigned>(Mod2Mask),
                          static_cast<unsigned>(LockMask | Mod2Mask)})
        XGrabKey(d, code, mask | lock, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    std::puts(grab_error == Success ? "grabbed" : "refused");
    // Piped output is buffered, and the endless loop below would never flush it.
    std::fflush(stdout);
    if (grab_error != Success) return 1;
    for (;;) pause();
}
