"""The bundled engine called directly, without the program in between.

Usage: engine_direct.py MODEL
Imports the engine, loads the model and prints "READY" (the engine's whole
start, as a worker makes it); then reads one audio file path per line and
answers each with one JSON line: {"seconds": S, "cpu_seconds": C, "text": T},
where S is the time of the transcription alone, measured in this process,
and C the processor time it took (less than S when others share the machine).
"""

import json
import sys
import time

from faster_whisper import WhisperModel

model = WhisperModel(sys.argv[1], device="cpu", compute_type="int8")
print("READY", flush=True)

for line in sys.stdin:
    path = line.rstrip("\n")
    started, cpu_started = time.perf_counter(), time.process_time()
    segments, info = model.transcribe(path, language=None, beam_size=5, best_of=5, temperature=0.0)
    text = " ".join(s.text.strip() for s in segments)
    print(json.dumps({"seconds": time.perf_counter() - started, "cpu_seconds": time.process_time() - cpu_started,
                      "text": text}), flush=True)
