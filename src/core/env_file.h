#pragma once
// Loads the feedback settings from a `.env` file found in the working
// directory or one of its parents. Only the feedback endpoint and its signing
// secret are taken: a stray file up the tree must not be able to set anything
// else (such as the library path of the speech processes). A file that
// another local user owns or could write (or whose folder they could write) is
// skipped with a warning line. A variable already set in the environment keeps
// its value.
#include <filesystem>
#include <string>

#include "common/status.h"

namespace dorva::core {

inline constexpr const char* kEnvFileKeys[] = {"FEEDBACK_WEBHOOK_URL", "WEBHOOK_SECRET"};

// Success, or the loader's error text (no file, unreadable, malformed).
Status load_env_file(const std::filesystem::path& start_dir);

}  // namespace dorva::core
