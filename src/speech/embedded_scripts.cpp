#include "speech/embedded_scripts.h"

#include <string_view>

#include "speech/python_literal.h"

namespace dorva::speech {

namespace {

// Fills each "{name}" marker of a template in one pass over the template, so
// an inserted value is never scanned for markers. Values are Python source.
std::string fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '{') {
            for (const auto& [marker, value] : values) {
                if (text.substr(i + 1, marker.size()) == marker && text.substr(i + 1 + marker.size(), 1) == "}") {
                    out += value;
                    i += marker.size() + 2;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

constexpr const char* kResultLines = R"PY(
def segment_record(segment):
    return {"text": segment.text.strip(), "start": segment.start, "end": segment.end}

def success_record(segments, info):
    segments = [segment_record(s) for s in segments]
    return {
        "text": " ".join(s["text"] for s in segments).strip(),
        "language": info.language,
        "language_probability": info.language_probability,
        "segments": segments,
    }
)PY";

// Once the package has decoded the recording (its segments are worked out as
// they are read), the worker notes the recording's length ahead of the answer,
// "DURATION 3.52" or "DURATION unknown": the program bounds its wait for the
// answer by it.
//
// The request line is "path|language"; the path is read as bytes so that no
// file name is lost to the interpreter's idea of the locale. The answers go
// through a private copy of descriptor 1, and descriptor 1 itself then points
// at standard error: what a native library writes to it can never be taken
// for an answer. The audio decoder is imported before READY (its first import
// takes about half a second, which would fall on the first request), and
// cyclic garbage is collected once each answer is out, so the worker does not
// grow over a day of requests.
constexpr const char* kWorker = R"PY(import sys, json, os, gc, math
sys.path.insert(0, ".")
sys.stdout.flush()
_answers_fd = os.dup(1)
os.dup2(2, 1)
sys.stdout = os.fdopen(_answers_fd, "w", encoding="utf-8", errors="backslashreplace")
{results}
def recording_seconds(info):
    try:
        seconds = float(getattr(info, "duration"))
    except Exception:
        return "unknown"
    return "%.3f" % seconds if math.isfinite(seconds) else "unknown"

try:
    from faster_whisper import WhisperModel
    import tempfile
    print("Loading model " + {model} + " (this happens once)...", file=sys.stderr)
    model = WhisperModel({model}, device="cpu", compute_type="int8")
    try:
        import av
    except ImportError:
        pass  # a request names the missing decoder in its answer
    print("Model loaded successfully!", file=sys.stderr)
    print("READY")
    sys.stdout.flush()
    answers = sys.stdout
except Exception as e:
    print(json.dumps({"error": str(e)}))
    sys.stdout.flush()
    sys.exit(0)

while True:
    raw = sys.stdin.buffer.readline()
    if not raw:
        break
    line = raw.decode("utf-8", "surrogateescape").strip()
    if not line:
        continue
    parts = line.split("|")
    if len(parts) != 2:
        print(json.dumps({"error": "Invalid request format"}))
        sys.stdout.flush()
        continue
    try:
        audio_path, language = parts
        # Whatever the package prints while it works must not be taken for an answer.
        sys.stdout = sys.stderr
        try:
            segments, info = model.transcribe(
                audio_path,
                language=None if language == "auto" else language,
                beam_size=5,
                best_of=5,
                temperature=0.0,
            )
            answers.write("DURATION %s\n" % recording_seconds(info))
            answers.flush()
            record = success_record(list(segments), info)
        finally:
            sys.stdout = answers
        print(json.dumps(record))
    except Exception as e:
        print(json.dumps({"error": str(e), "text": "", "language": "unknown"}))
    sys.stdout.flush()
    gc.collect()
)PY";

constexpr const char* kOneShot = R"PY(import sys, json, os
sys.path.insert(0, ".")
{results}
try:
    from faster_whisper import WhisperModel
    model = WhisperModel({model}, device="cpu", compute_type="int8")
    segments, info = model.transcribe(
        {path},
        language={language},
        beam_size=5,
        best_of=5,
        temperature={temperature},
    )
    print(json.dumps(success_record(list(segments), info)))
except Exception as e:
    print(json.dumps({"error": str(e), "text": "", "language": "unknown"}))
)PY";

constexpr const char* kHealth = R"PY(import sys, json
sys.path.insert(0, ".")
try:
    import faster_whisper
    import whisper
    import flask
    # Which recogniser answers: the bundled offline English engine marks its
    # version; a faster-whisper installed into the runtime comes first and is Whisper.
    bundled = "+bundled" in str(getattr(faster_whisper, "__version__", ""))
    engine = "bundled-english" if bundled else "whisper"
    print(json.dumps({"status": "healthy", "models_available": True, "dependencies_ok": True, "engine": engine}))
except Exception as e:
    print(json.dumps({"status": "error", "error": str(e), "dependencies_ok": False}))
)PY";

}  // namespace

std::string worker_script(const std::string& model_name) {
    return fill(kWorker, {{"results", kResultLines}, {"model", python_string_literal(model_name)}});
}

std::string one_shot_script(const std::string& model_name, const std::string& audio_path,
                            const std::optional<std::string>& language, double temperature) {
    return fill(kOneShot, {{"results", kResultLines},
                           {"model", python_string_literal(model_name)},
                           {"path", python_string_literal(audio_path)},
                           {"language", language ? python_string_literal(*language) : "None"},
                           {"temperature", python_float_literal(temperature)}});
}

std::string health_script() { return kHealth; }

}  // namespace dorva::speech
