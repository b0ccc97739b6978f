#pragma once
// A click on one of our own windows while the user dictates (the Record
// tab's Stop) takes the keyboard focus from the window the hotkey was pressed
// in, and the keys would paste into our own window. The paste gives the focus
// back to that window first.
#include "common/status.h"

namespace dorva::desktop {

// While the operation a press opened is open: when the focus is now in one of
// our own windows and it was in another program's window at the press, that
// window gets the focus back. Ok when the focus is where the paste belongs
// (the press was in our own window, or the focus went to another program
// since: the paste follows it). Fails when that window was closed
// (kDictatedWindowClosed) or does not take the focus back: nothing may be
// pasted then.
Status return_focus_to_dictated_window();
inline constexpr const char* kDictatedWindowClosed = "the window you dictated into was closed";

}  // namespace dorva::desktop
