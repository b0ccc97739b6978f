#pragma once
// The argument text of a page's call, checked and parsed. A call may carry a
// recording (a 120 s recording is about 2 MB, some 8 MB as a list of byte
// values), so the bound on its size sits well above that; the bound on its
// nesting keeps every later walk over the value (serialising it for an event,
// say) far from the end of a thread's stack.
#include <QString>
#include <cstddef>

#include "common/json.h"
#include "common/status.h"

namespace dorva::shell::qt {

inline constexpr std::size_t kMaxCallArgumentBytes = std::size_t(32) << 20;
inline constexpr std::size_t kMaxCallArgumentDepth = 256;

// Cheap enough for the GUI thread: true when the text is over the bound for
// certain (every UTF-16 unit of it takes at least one byte as UTF-8).
bool surely_too_large(const QString& text);
std::string too_large_error(std::size_t size);

// The call's arguments (a JSON object, its keys in the page's order), or the
// error text the page receives. Runs off the GUI thread: a large call takes a
// while to parse.
Outcome<ordered_json> parse_call_arguments(const QString& text);

}  // namespace dorva::shell::qt
