#include "os/x11/x11_selection.h"

#include <poll.h>

#include <X11/Xatom.h>

#include <atomic>
#include <cstring>
#include <string>

namespace dorva::os::x11 {

namespace {

using Clock = std::chrono::steady_clock;
// Far beyond any dictation; an owner that sends more is cut off.
constexpr std::size_t kMaxTextBytes = 64u << 20;

using Result = Outcome<std::optional<std::string>>;

// The next event for our window that `wanted` accepts, or false when the
// deadline passed. Every other event for it is dropped, late answers to
// requests that gave up among them.
template <class Wanted>
bool wait_for_event(Display* display, Window window, Clock::time_point deadline, XEvent& event, Wanted wanted) {
    for (;;) {
        while (XPending(display) > 0) {
            XNextEvent(display, &event);
            if (event.xany.window == window && wanted(event)) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, static_cast<int>(left));
    }
}

// The server's time now, from a change of a property of ours that changes
// nothing: each request carries its own time, which the owner's answer repeats.
std::optional<Time> server_time(Display* display, Window requestor, Clock::time_point deadline) {
    Atom stamp = XInternAtom(display, "DORVALINT_TIMESTAMP", False);
    XChangeProperty(display, requestor, stamp, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XFlush(display);
    XEvent event;
    if (!wait_for_event(display, requestor, deadline, event,
                        [&](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.atom == stamp; }))
        return std::nullopt;
    return event.xproperty.time;
}

// Each request gets the next of a few properties, so an owner that writes its
// answer after its request gave up does not overwrite the next request's.
Atom next_answer_property(Display* display) {
    static std::atomic<unsigned> next{0};
    std::string name = "DORVALINT_CLIPBOARD_" + std::to_string(next++ % 4);
    return XInternAtom(display, name.c_str(), False);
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
Result convert(Display* display, Window requestor, Atom selection, Atom target, Clock::time_point deadline) {
    Atom incr = XInternAtom(display, "INCR", False);
    auto time = server_time(display, requestor, deadline);
    if (!time) return Result::fail("the X server did not answer in time");
    Atom property = next_answer_property(display);
    XDeleteProperty(display, requestor, property);
    XConvertSelection(display, selection, target, property, requestor, *time);
    XFlush(display);

    // The answer to this request: its selection, target and time. An owner
    // that answers with no time is taken at its word only for this request's
    // own property (or a refusal).
    XEvent event;
    auto answers_this_request = [&](const XEvent& e) {
        if (e.type != SelectionNotify) return false;
        const XSelectionEvent& n = e.xselection;
        if (n.selection != selection || n.target != target) return false;
        if (n.time == *time) return true;
        return n.time == CurrentTime && (n.property == property || n.property == None);
    };
    if (!wait_for_event(display, requestor, deadline, event, answers_this_request))
        return Result::fail("the clipboard's owner did not answer in time");
    if (event.xselection.property == None) return Result::ok(std::nullopt);

    std::string bytes;
    Atom type = None;
    if (!take_property(display, requestor, property, bytes, type))
        return Result::fail("the clipboard's answer could not be read");
    if (type == incr) {
        // Large texts come in pieces: each new value of the property is the
        // next piece, an empty one ends the transfer.
        bytes.clear();
        for (;;) {
            if (!wait_for_event(display, requestor, deadline, event, [&](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.atom == property &&
                           e.xproperty.state == PropertyNewValue;
                }))
                return Result::fail("the clipboard's owner did not answer in time");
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

Outcome<std::optional<std::string>> read_selection_text(Display* display, Window requestor, Atom selection,
                                                        std::chrono::milliseconds bound) {
    if (XGetSelectionOwner(display, selection) == None) return Result::ok(std::nullopt);
    auto deadline = Clock::now() + bound;
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // An owner that lists its targets and no UTF8_STRING holds no text (an image, say).
    auto targets = convert(display, requestor, selection, XInternAtom(display, "TARGETS", False), deadline);
    if (!targets) return targets;
    if (targets.value() && !offers(*targets.value(), utf8)) return Result::ok(std::nullopt);
    return convert(display, requestor, selection, utf8, deadline);
}

std::optional<Time> server_time_now(Display* display, Window requestor, std::chrono::milliseconds bound) {
    return server_time(display, requestor, Clock::now() + bound);
}

}  // namespace dorva::os::x11
