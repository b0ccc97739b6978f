#pragma once
// Recordings cross the page bridge as base64 text: a 30 s recording as a list
// of byte values is some 1.8 MB of JSON, which the web channel carries several
// times slower than its 640 KB as base64, and which parsed is a JSON tree of
// some 8 MB. The page's bridge wrapper sends a list of byte values under a
// byte key as {"base64": "..."}; here it becomes bytes beside the JSON
// arguments, which the commands' argument reader takes as that list.
#include <array>
#include <string_view>

#include "common/command.h"
#include "common/json.h"
#include "common/status.h"

namespace dorva::shell::qt {

// The argument keys whose byte lists the wrapper carries as base64.
inline constexpr std::array<std::string_view, 1> kCarriedByteKeys{"audioData"};

// Moves every carried byte key out of `args` into `bytes`, decoded; any other
// value (a plain list included) stays in `args` for the command to judge.
Status take_carried_bytes(ordered_json& args, ByteArguments& bytes);

}  // namespace dorva::shell::qt
