"""The bundled engine called directly, without the program in between.

Usage: engine_direct.py MODEL
Imports the engine, loads the model and prints "READY" (the engine's whole
start, as a worker makes it); then reads one audio file path per line and
answers each with one JSON line: {"seconds": S, "text": T}, where S is the
time of the transcription alone, measured in this process.
"""

import json
import sys
import time

from faster_whisper import WhisperModel

model = WhisperModel(sys.argv[1], device="cpu", compute_type="int8")
print("READY", flush=True)

for line in sys.stdin:
    path = line.rstrip("\n")
    started = time.perf_counter()
    segments, info = model.transcribe(path, language=None, beam_size=5, best_of=5, temperature=0.0)
    text = " ".join(s.text.strip() for s in segments)
    print(json.dumps({"seconds": time.perf_counter() - started, "text": text}), flush=True)
