#pragma once
// Reads a selection's text (CLIPBOARD, PRIMARY) as its owner gives it, byte
// for byte, so the caller can tell invalid text from valid (a toolkit's reader
// would quietly replace the bad bytes).
#include "os/x11/x11_headers.h"

#include <chrono>
#include <optional>
#include <string>

#include "common/status.h"

namespace dorva::os::x11 {

// `requestor` is a window of ours on `display`, selecting PropertyChangeMask,
// used for nothing else; the owner's answer is awaited at most `bound`. None
// when the selection has no owner or its owner offers no UTF8_STRING text
// (text crosses the clipboard as Unicode only); fails when the owner does not
// answer in time. An answer that comes after its request gave up is told
// apart from the next request's and dropped.
Outcome<std::optional<std::string>> read_selection_text(Display* display, Window requestor, Atom selection,
                                                        std::chrono::milliseconds bound);

// The server's time now, read from a change of a property of `requestor` (a
// window as above); none when the server does not answer within `bound`.
std::optional<Time> server_time_now(Display* display, Window requestor, std::chrono::milliseconds bound);

}  // namespace dorva::os::x11
