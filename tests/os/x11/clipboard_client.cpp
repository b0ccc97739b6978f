// Test tool: another X client that plays with the CLIPBOARD selection, for the
// program's end-to-end tests. One of:
//   clipboard_client refill           a clipboard manager: keeps a copy of each
//                                     new clipboard text and, when the clipboard
//                                     is emptied, fills it again with that copy
//   clipboard_client take-over TEXT   takes the clipboard over with TEXT right
//                                     after every other client's write
//   clipboard_client slow TEXT MS     owns the clipboard with TEXT and answers
//                                     each request MS late (also after it lost it)
// Prints "ready" once it listens, then a line for each thing it did:
// "kept HEX", "refilled HEX", "took over", "answered".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

void say(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

struct Client {
    Display* display = nullptr;
    Window window = None;
    Atom clipboard = None, utf8 = None, targets = None, incoming = None;
    std::string text;  // what we serve while we own the clipboard
    bool owning = false;

    bool take(const std::string& with) {
        text = with;
        XSetSelectionOwner(display, clipboard, window, CurrentTime);
        owning = XGetSelectionOwner(display, clipboard) == window;
        return owning;
    }

    // `late`: answers with the text it had even when it no longer owns the clipboard.
    void answer(const XSelectionRequestEvent& request, bool late) {
        XSelectionEvent notify{};
        notify.type = SelectionNotify;
        notify.display = display;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.time = request.time;
        Atom property = request.property == None ? request.target : request.property;
        notify.property = None;
        if (!owning && !late) {
            // Not ours any more: refused.
        } else if (request.target == targets) {
            Atom offered[] = {targets, utf8};
            XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(offered), 2);
            notify.property = property;
        } else if (request.target == utf8) {
            XChangeProperty(display, request.requestor, property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
            notify.property = property;
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
        XFlush(display);
    }

    // The text of a SelectionNotify for our own request; none when refused.
    bool read_answer(const XSelectionEvent& notify, std::string& out) {
        if (notify.property == None) return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, notify.property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                               &count, &after, &data) != Success)
            return false;
        out.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: clipboard_client refill | take-over TEXT | slow TEXT MS\n");
        return 2;
    }
    const std::string mode = argv[1];
    Client c;
    c.display = XOpenDisplay(nullptr);
    if (!c.display) return 1;
    c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(c.display, c.window, PropertyChangeMask);
    c.clipboard = XInternAtom(c.display, "CLIPBOARD", False);
    c.utf8 = XInternAtom(c.display, "UTF8_STRING", False);
    c.targets = XInternAtom(c.display, "TARGETS", False);
    c.incoming = XInternAtom(c.display, "CLIPBOARD_CLIENT_COPY", False);
    int fixes_event = 0, fixes_error = 0;
    if (!XFixesQueryExtension(c.display, &fixes_event, &fixes_error)) return 1;
    XFixesSelectSelectionInput(c.display, c.window, c.clipboard, XFixesSetSelectionOwnerNotifyMask);

    std::string kept;            // refill: the last text another client put there
    std::string take_over_text;  // take-over: ours
    long delay_ms = 0;
    if (mode == "take-over" && argc >= 3) {
        take_over_text = argv[2];
    } else if (mode == "slow" && argc >= 4) {
        delay_ms = std::atol(argv[3]);
        if (!c.take(argv[2])) return 1;
    } else if (mode != "refill") {
        return 2;
    }
    XSync(c.display, False);
    say("ready");

    for (;;) {
        XEvent event;
        XNextEvent(c.display, &event);
        if (event.type == fixes_event + XFixesSelectionNotify) {
            auto& notice = reinterpret_cast<XFixesSelectionNotifyEvent&>(event);
            if (notice.owner == c.window) continue;
            c.owning = false;
            if (mode == "refill") {
                if (notice.owner == None) {
                    if (!kept.empty() && c.take(kept)) say("refilled " + hex(kept));
                } else {
                    XConvertSelection(c.display, c.clipboard, c.utf8, c.incoming, c.window, notice.timestamp);
                    XFlush(c.display);
                }
            } else if (mode == "take-over" && notice.owner != None) {
                if (c.take(take_over_text)) say("took over");
            }
        } else if (event.type == SelectionNotify && event.xselection.requestor == c.window) {
            std::string copy;
            if (c.read_answer(event.xselection, copy) && !copy.empty()) {
                kept = copy;
                say("kept " + hex(kept));
            }
        } else if (event.type == SelectionRequest) {
            if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
            c.answer(event.xselectionrequest, delay_ms > 0);
            if (delay_ms > 0) say("answered");
        } else if (event.type == SelectionClear) {
            c.owning = false;
        }
    }
}
