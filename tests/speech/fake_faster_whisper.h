#pragma once
// A stand-in faster_whisper package for tests. Its behaviour is picked by the
// model name, so one fake runtime serves every case:
//   "warn"        prints a warning line on stdout before the worker's READY
//   "fail-load"   raises while loading ("cannot load weights")
//   "never-ready" hangs while loading
//   "hang"        hangs in every transcription
//   "stall-once"  stops its own process (SIGSTOP) in the first transcription
//                 made in its folder; later ones answer
//   "slow"        takes 2 s over its segments, after saying how long the
//                 recording is: one second per 1000 bytes
//   "slow-unmeasured" the same, but cannot tell the recording's length
//   "chatty"      writes 1 MiB to stderr in every transcription
//   "exit"        ends its process in the middle of a transcription
//   "noisy"       prints an extra line on stdout before each result
//   "native"      writes a line straight to descriptor 1 while loading and in
//                 every transcription, as a native library would
//   "orphan"      starts a process in a session of its own that holds the
//                 worker's standard streams for 30 s (its pid is in the record)
//   "cycles"      turns automatic garbage collection off and leaves a reference
//                 cycle behind in every transcription; the record's "collected"
//                 says how many of them were collected so far
//   anything else answers with one segment whose text is a JSON record of
//   what it was given: model, language, beam_size, best_of, temperature,
//   the audio's size, whether the audio file still existed, and the
//   process's niceness.
#include <string>

namespace speech_test {

inline const std::string kFakeFasterWhisper = R"PY(
import collections, gc, json, os, signal, subprocess, sys, time

Segment = collections.namedtuple("Segment", "text start end")
Info = collections.namedtuple("Info", "language language_probability duration")
Unmeasured = collections.namedtuple("Unmeasured", "language language_probability")

class Cycle:
    def __init__(self, collected):
        self.me, self.collected = self, collected

    def __del__(self):
        self.collected.append(1)

class WhisperModel:
    def __init__(self, name, device="auto", compute_type="default"):
        self.name = name
        if name == "warn":
            print("Warning: this stand-in prints before it is ready")
            sys.stdout.flush()
        if name == "fail-load":
            raise RuntimeError("cannot load weights")
        if name == "never-ready":
            time.sleep(3600)
        if name == "native":
            os.write(1, b"note from a native library\n")
        self.orphan = None
        if name == "orphan":
            self.orphan = subprocess.Popen(["sleep", "30"], start_new_session=True).pid
        self.device, self.compute_type = device, compute_type
        self.collected = []
        if name == "cycles":
            gc.disable()

    def transcribe(self, path, language=None, beam_size=None, best_of=None, temperature=None):
        if self.name == "hang":
            time.sleep(3600)
        if self.name == "stall-once" and not os.path.exists("stalled-once"):
            open("stalled-once", "w").close()
            os.kill(os.getpid(), signal.SIGSTOP)
        if self.name == "chatty":
            sys.stderr.write("x" * (1 << 20))
            sys.stderr.flush()
        if self.name == "exit":
            os._exit(3)
        if self.name == "noisy":
            print("note from the package")
        if self.name == "native":
            os.write(1, b"note from a native library\n")
        if self.name == "cycles":
            Cycle(self.collected)
        record = {
            "model": self.name,
            "device": self.device,
            "compute_type": self.compute_type,
            "language": language,
            "beam_size": beam_size,
            "best_of": best_of,
            "temperature": temperature,
            "temperature_type": type(temperature).__name__,
            "audio_bytes": os.path.getsize(path),
            "pid": os.getpid(),
            "niceness": os.nice(0),
            "orphan": self.orphan,
            "collected": len(self.collected),
        }
        segment = Segment("  " + json.dumps(record) + "  ", 0.0, 1.5)
        seconds = os.path.getsize(path) / 1000
        if self.name == "slow":
            return slowly(segment), Info(language or "en", 0.75, seconds)
        if self.name == "slow-unmeasured":
            return slowly(segment), Unmeasured(language or "en", 0.75)
        return iter([segment]), Info(language or "en", 0.75, seconds)

def slowly(segment):
    time.sleep(2)
    yield segment
)PY";

}  // namespace speech_test
