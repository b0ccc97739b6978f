#pragma once
// Which texts are taken as a model's name: a Whisper size ("base", "small.en",
// "large-v3") or a converted model's repository or folder name
// ("org/model-name"). Checked where a name enters, before it is logged, put
// into a worker's command line or made to replace the running worker.
#include <cstddef>
#include <string_view>

#include "common/status.h"

namespace dorva::speech {

inline constexpr std::size_t kLongestModelName = 128;

// Fails with the refusal every command answers with.
Status check_model_name(std::string_view name);

}  // namespace dorva::speech
