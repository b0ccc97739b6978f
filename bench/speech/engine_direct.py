"""Times the bundled engine called directly, without the program in between.

Usage: engine_direct.py MODEL RUNS FILE...  -> one JSON line:
{"load_seconds": [...], "transcribe_seconds": {"FILE": [...]}}
"""

import json
import sys
import time

sys.path.insert(0, ".")

model_name, runs, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

import faster_whisper  # noqa: E402  (imports are not part of the model load)
import dorva_sphinx  # noqa: E402

load = []
for _ in range(runs):
    dorva_sphinx._shared = None  # a fresh decoder each time, as a new worker would load
    started = time.perf_counter()
    model = faster_whisper.WhisperModel(model_name, device="cpu", compute_type="int8")
    load.append(time.perf_counter() - started)

timings = {}
for path in files:
    timings[path] = []
    for _ in range(runs):
        started = time.perf_counter()
        segments, info = model.transcribe(path, language=None, beam_size=5, best_of=5, temperature=0.0)
        list(segments)
        timings[path].append(time.perf_counter() - started)

print(json.dumps({"load_seconds": load, "transcribe_seconds": timings}))
