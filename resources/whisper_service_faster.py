"""HTTP speech service on 127.0.0.1 port 5001.

GET  /health      -> {"status": "healthy", ...} once the service is up (the model loads on first use).
POST /transcribe  -> the transcription result line as JSON. The audio is the request body, or a
                     multipart file field "audio"; "model" (default "base") and "language"
                     (default automatic) come from the query string (or the multipart form's fields).

Bound to loopback only: it has no authentication and must not be reachable from the network.
"""

import io
import sys
import threading

sys.path.insert(0, ".")

from flask import Flask, jsonify, request  # noqa: E402

HOST = "127.0.0.1"
PORT = 5001
MAX_UPLOAD_BYTES = 100 * 1024 * 1024

app = Flask(__name__)
app.config["MAX_CONTENT_LENGTH"] = MAX_UPLOAD_BYTES
app.json.sort_keys = False  # answers keep the result line's key order

_models = {}
_models_lock = threading.Lock()


def _model(name):
    from faster_whisper import WhisperModel

    with _models_lock:
        if name not in _models:
            _models[name] = WhisperModel(name, device="cpu", compute_type="int8")
        return _models[name]


@app.get("/health")
def health():
    with _models_lock:
        loaded = sorted(_models)
    return jsonify(status="healthy", models_loaded=loaded, port=PORT)


@app.post("/transcribe")
def transcribe():
    # The raw body first: parsing a form consumes it, and a client that sends the
    # audio without a content type of its own labels it as a form.
    raw = request.get_data()
    upload = request.files.get("audio") if request.mimetype == "multipart/form-data" else None
    values = request.values if upload is not None else request.args
    model_name = values.get("model") or "base"
    language = values.get("language") or None
    if language == "auto":
        language = None
    audio = upload.stream if upload is not None else io.BytesIO(raw)
    try:
        segments, info = _model(model_name).transcribe(
            audio, language=language, beam_size=5, best_of=5, temperature=0.0
        )
        segments = [{"text": s.text.strip(), "start": s.start, "end": s.end} for s in segments]
        return jsonify(
            text=" ".join(s["text"] for s in segments).strip(),
            language=info.language,
            language_probability=info.language_probability,
            segments=segments,
        )
    except Exception as error:  # the caller gets the failure object, as from the worker
        return jsonify(error=str(error), text="", language="unknown"), 500


if __name__ == "__main__":
    app.run(host=HOST, port=PORT, threaded=True, use_reloader=False)
