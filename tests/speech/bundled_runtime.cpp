#include "bundled_runtime.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "os/process/capture.h"

namespace speech_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

void run_or_throw(std::vector<std::string> argv) {
    auto r = dorva::os::process::run_captured({.argv = argv, .in = dorva::os::process::Stdio::Null}, 120s);
    if (!r || !r.value().status.success())
        throw std::runtime_error("failed: " + argv[0] + ": " + (r ? r.value().err + r.value().out : r.error()));
}

std::vector<std::string> words_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        std::string clean;
        for (char c : w)
            if (std::isalnum(static_cast<unsigned char>(c)) || c == '\'') clean += static_cast<char>(std::tolower(c));
        if (!clean.empty()) words.push_back(clean);
    }
    return words;
}

}  // namespace

fs::path bundled_resources() {
    static std::once_flag once;
    std::call_once(once, [] { run_or_throw({DORVA_SOURCE_DIR "/scripts/setup-speech-runtime"}); });
    return DORVA_SOURCE_DIR "/resources";
}

Recording spoken(const std::string& text, const std::string& voice) {
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::string>, Recording> made;
    std::lock_guard lock(mutex);
    auto key = std::pair(text, voice);
    if (auto it = made.find(key); it != made.end()) return it->second;

    fs::path dir = fs::path("/tmp") / ("dorva-speech-audio-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::path wav = dir / (std::to_string(made.size()) + ".wav");
    fs::path webm = dir / (std::to_string(made.size()) + ".webm");
    run_or_throw({"flite", "-voice", voice, "-t", text, "-o", wav.string()});
    run_or_throw(
        {"ffmpeg", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a", "libopus", "-b:a", "128k", webm.string()});
    Recording r;
    r.words = text;
    std::ifstream in(webm, std::ios::binary);
    r.webm.assign(std::istreambuf_iterator<char>(in), {});
    r.seconds = static_cast<double>(fs::file_size(wav) - 44) / 32000.0;  // flite: 16 kHz 16-bit mono
    fs::remove_all(dir);
    return made[key] = r;
}

double word_error_rate(const std::string& reference, const std::string& hypothesis) {
    auto ref = words_of(reference), hyp = words_of(hypothesis);
    std::vector<std::vector<std::size_t>> d(ref.size() + 1, std::vector<std::size_t>(hyp.size() + 1));
    for (std::size_t i = 0; i <= ref.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= hyp.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= ref.size(); ++i)
        for (std::size_t j = 1; j <= hyp.size(); ++j)
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1] ? 1u : 0u)});
    return ref.empty() ? (hyp.empty() ? 0.0 : 1.0) : static_cast<double>(d[ref.size()][hyp.size()]) / ref.size();
}

}  // namespace speech_test
