/*
 * Sends each line to the installed sink, or else to a standard stream. One mutex covers both the
 * writing and the replacing of the sink.
 */
#include "common/log.h"

#include "common/json.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace dorva::log {
namespace {
// Never destroyed: detached threads may still log while the process ends.
std::mutex& lock() {
    static auto* m = new std::mutex();
    return *m;
}
Sink& sink() {
    static auto* s = new Sink();
    return *s;
}
void write(Stream stream, std::string_view line) {
    std::lock_guard guard(lock());
    if (sink()) {
        // The sink runs with the lock held, so it must not log or call set_sink itself.
        sink()(stream, line);
        return;
    }
    std::FILE* f = stream == Stream::Out ? stdout : stderr;
    std::string whole(line);
    whole.push_back('\n');
    std::fwrite(whole.data(), 1, whole.size(), f);
    std::fflush(f);
}
}  // namespace

void out(std::string_view line) { write(Stream::Out, line); }
void err(std::string_view line) { write(Stream::Err, line); }

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    // JSON quoting escapes a line break inside an item, so the list stays on one log line.
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + to_json_text(json(items[i]));
    return out + "]";
}

void set_sink(Sink s) {
    std::lock_guard guard(lock());
    sink() = std::move(s);
}

}  // namespace dorva::log
