#pragma once
// What the shortcut connections tell the rest of the X11 layer about the
// keyboard. A grab sits on a key code, and a layout change moves it to the key
// that now carries its key name: the held-key query asks where the grabs are
// now. Xlib's keyboard map of a connection that reads no events is never told
// of a change: the keystroke senders count the changes the shortcut
// connections saw and load the map anew after one.
#include <map>
#include <string>
#include <vector>

#include "os/x11/x11_headers.h"

namespace dorva::os::x11 {

// Each connection's grabbed key codes by the shortcut's key name ("v"),
// replaced whenever a grab is placed, moved or let go of.
void set_grabbed_keycodes(const void* owner, std::map<std::string, std::vector<KeyCode>> codes);
void drop_grabbed_keycodes(const void* owner);
// Every connection's codes for the key name; empty while none holds a grab of it.
std::vector<KeyCode> grabbed_keycodes(const std::string& key);

void note_keyboard_change();
unsigned keyboard_changes();

}  // namespace dorva::os::x11
