#pragma once
// One logger for the whole back end: plain lines on standard output or error,
// each written whole so lines from different threads never interleave.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dorva::log {

enum class Stream { Out, Err };

void out(std::string_view line);
void err(std::string_view line);

// ["a", "b"]: a list of texts as log lines show it, each quoted and escaped.
std::string quoted_list(const std::vector<std::string>& items);

// Tests capture lines here instead of the process streams; pass nullptr to restore.
using Sink = std::function<void(Stream, std::string_view)>;
void set_sink(Sink sink);

}  // namespace dorva::log
