#pragma once
// One logger for the whole back end: plain lines on standard output or error,
// each written whole so lines from different threads never interleave.
#include <functional>
#include <string_view>

namespace dorva::log {

enum class Stream { Out, Err };

void out(std::string_view line);
void err(std::string_view line);

// Tests capture lines here instead of the process streams; pass nullptr to restore.
using Sink = std::function<void(Stream, std::string_view)>;
void set_sink(Sink sink);

}  // namespace dorva::log
