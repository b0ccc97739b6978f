#pragma once
// Recordings cross the page bridge as base64 text: a 30 s recording as a list
// of byte values is some 1.8 MB of JSON, which the web channel carries several
// times slower than its 640 KB as base64. The page's bridge wrapper sends a
// list of byte values under "audioData" as {"base64": "..."}; here it becomes
// that list again, so every command still takes its `audioData` as before.
#include "common/json.h"
#include "common/status.h"

namespace dorva::shell::qt {

// Rebuilds a carried "audioData" in the arguments; any other value is left as it is.
Status unpack_carried_bytes(ordered_json& args);

}  // namespace dorva::shell::qt
