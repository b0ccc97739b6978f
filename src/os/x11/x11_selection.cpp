#include "os/x11/x11_selection.h"

#include <poll.h>

#include <cstring>


namespace dorva::os::x11 {

namespace {

using Clock = std::chrono::steady_clock;
// Far beyond any dictation; an owner that sends more is cut off.
constexpr std::size_t kMaxTextBytes = 64u << 20;

using Result = Outcome<std::optional<std::string>>;

// The next event of the given type for our window, or false when the deadline passed.
bool wait_for_event(Display* display, Window window, int type, Clock::time_point deadline, XEvent& event) {
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.type == type && event.xany.window == window) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left));
    }
}

// The whole property as bytes, with its type; deleted afterwards.
bool take_property(Display* display, Window window, Atom property, std::string& bytes, Atom& type) {
    bytes.clear();
    long offset = 0;
    for (;;) {
        Atom actual_type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, property, offset, 1 << 20, False, AnyPropertyType, &actual_type,
                               &format, &count, &after, &data) != Success) {
            return false;
        }
        type = actual_type;
        std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
        if (data) {
            bytes.append(reinterpret_cast<const char*>(data), count * unit);
            XFree(data);
        }
        if (after == 0 || bytes.size() > kMaxTextBytes) break;
        offset += static_cast<long>(count * unit / 4);
    }
    XDeleteProperty(display, window, property);
    return true;
}

// Whether a TARGETS answer (atoms as the client library hands them, one long
// each) names the target.
bool offers(const std::string& targets, Atom target) {
    for (std::size_t at = 0; at + sizeof(long) <= targets.size(); at += sizeof(long)) {
        long atom = 0;
        std::memcpy(&atom, targets.data() + at, sizeof(long));
        if (static_cast<Atom>(atom) == target) return true;
    }
    return false;
}

// One conversion of the selection to `target`. None: the owner refused it.
Result convert(Display* display, Window requestor, Atom target, Clock::time_point deadline) {
    Atom selection = XInternAtom(display, "CLIPBOARD", False);
    Atom property = XInternAtom(display, "DORVALINT_CLIPBOARD", False);
    Atom incr = XInternAtom(display, "INCR", False);
    XDeleteProperty(display, requestor, property);
    XConvertSelection(display, selection, target, property, requestor, CurrentTime);
    XFlush(display);

    XEvent event;
    for (;;) {
        if (!wait_for_event(display, requestor, SelectionNotify, deadline, event))
            return Result::fail("the clipboard's owner did not answer in time");
        if (event.xselection.selection == selection) break;
    }
    if (event.xselection.property == None) return Result::ok(std::nullopt);

    std::string bytes;
    Atom type = None;
    if (!take_property(display, requestor, property, bytes, type)) return Result::fail("the clipboard's answer could not be read");
    if (type == incr) {
        // Large texts come in pieces: each new value of the property is the
        // next piece, an empty one ends the transfer.
        bytes.clear();
        for (;;) {
            if (!wait_for_event(display, requestor, PropertyNotify, deadline, event))
                return Result::fail("the clipboard's owner did not answer in time");
            if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) continue;
            std::string piece;
            if (!take_property(display, requestor, property, piece, type))
                return Result::fail("the clipboard's answer could not be read");
            if (piece.empty()) break;
            bytes += piece;
            if (bytes.size() > kMaxTextBytes) return Result::fail("the clipboard's text is too large");
        }
    }
    return Result::ok(std::move(bytes));
}

}  // namespace

Outcome<std::optional<std::string>> read_clipboard_text(Display* display, Window requestor,
                                                        std::chrono::milliseconds bound) {
    if (XGetSelectionOwner(display, XInternAtom(display, "CLIPBOARD", False)) == None) return Result::ok(std::nullopt);
    auto deadline = Clock::now() + bound;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // An owner that lists its targets and no UTF8_STRING holds no text (an image, say).
    auto targets = convert(display, requestor, XInternAtom(display, "TARGETS", False), deadline);
    if (!targets) return targets;
    if (targets.value() && !offers(*targets.value(), utf8)) return Result::ok(std::nullopt);
    return convert(display, requestor, utf8, deadline);
}

}  // namespace dorva::os::x11
