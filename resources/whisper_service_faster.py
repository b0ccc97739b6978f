"""HTTP speech service on 127.0.0.1 port 5001.

GET  /health      -> {"status": "healthy", ...} once the service is up (the model loads on first use).
POST /transcribe  -> the transcription result line as JSON. The audio is the request body, or a
                     multipart file field "audio"; "model" (default "base") and "language"
                     (default automatic) come from the query string (or the multipart form's fields).

Bound to loopback only, and answers only the program that started it: every request must carry
"Authorization: Bearer <token>" with the token the program put in the environment variable
DORVALINT_SERVICE_TOKEN for this start (without one the service does not start). A request for
another host name than 127.0.0.1 or localhost with this port (a web page's DNS rebinding), or one
that a browser sent for a page (it carries an Origin), is refused, and so is a body larger than
100 MB, before it is read. A refusal answers the failure object {"error", "text", "language"}.
"""

import hmac
import io
import json
import os
import sys
import threading

sys.path.insert(0, ".")

from flask import Flask, jsonify, request  # noqa: E402
from werkzeug.datastructures import EnvironHeaders  # noqa: E402
from werkzeug.serving import WSGIRequestHandler  # noqa: E402
from werkzeug.wsgi import get_input_stream  # noqa: E402

HOST = "127.0.0.1"
PORT = 5001
MAX_UPLOAD_BYTES = 100 * 1024 * 1024
TOKEN_VARIABLE = "DORVALINT_SERVICE_TOKEN"
ALLOWED_HOSTS = (f"127.0.0.1:{PORT}", f"localhost:{PORT}")
READ_CHUNK_BYTES = 1024 * 1024

# Taken out of the environment, so nothing this process starts inherits it.
_TOKEN = os.environ.pop(TOKEN_VARIABLE, "")

app = Flask(__name__)
app.config["MAX_CONTENT_LENGTH"] = MAX_UPLOAD_BYTES
app.json.sort_keys = False  # answers keep the result line's key order

_models = {}
_models_lock = threading.Lock()


def _declared_length(headers):
    try:
        return int(headers.get("Content-Length", ""))
    except ValueError:
        return None


def _refusal(headers):
    """(status, reason) for a request that must not be served, judged by its headers alone; else None."""
    if headers.get("Host", "").strip().lower() not in ALLOWED_HOSTS:
        return 403, "Request refused: unknown host"
    if "Origin" in headers:
        return 403, "Request refused: sent by a web page"
    scheme, _, given = headers.get("Authorization", "").partition(" ")
    if not _TOKEN or scheme != "Bearer" or not hmac.compare_digest(given.strip().encode(), _TOKEN.encode()):
        return 401, "Request refused: missing or wrong token"
    length = _declared_length(headers)
    if length is not None and length > MAX_UPLOAD_BYTES:
        return 413, "Request refused: the body is larger than 100 MB"
    return None


def _read_body(environ):
    """The body, read at most one byte past the limit (a chunked body declares no length); None when too large."""
    stream = get_input_stream(environ)
    chunks, size = [], 0
    while size <= MAX_UPLOAD_BYTES:
        chunk = stream.read(min(READ_CHUNK_BYTES, MAX_UPLOAD_BYTES + 1 - size))
        if not chunk:
            return b"".join(chunks)
        chunks.append(chunk)
        size += len(chunk)
    return None


class _Guard:
    """Refuses what _refusal names, then hands the application the body it has read within the limit."""

    def __init__(self, wsgi_app):
        self.wsgi_app = wsgi_app

    def __call__(self, environ, start_response):
        refusal = _refusal(EnvironHeaders(environ))
        if refusal is None:
            body = _read_body(environ)
            if body is None:
                refusal = 413, "Request refused: the body is larger than 100 MB"
            else:
                environ["wsgi.input"] = io.BytesIO(body)
                environ["CONTENT_LENGTH"] = str(len(body))
                environ.pop("wsgi.input_terminated", None)
        if refusal is None:
            return self.wsgi_app(environ, start_response)
        status, reason = refusal
        answer = json.dumps({"error": reason, "text": "", "language": "unknown"}).encode()
        start_response(f"{status} {_REASONS[status]}",
                       [("Content-Type", "application/json"), ("Content-Length", str(len(answer)))])
        return [answer]


_REASONS = {401: "Unauthorized", 403: "Forbidden", 413: "Request Entity Too Large"}

app.wsgi_app = _Guard(app.wsgi_app)


class _Handler(WSGIRequestHandler):
    """Invites no body ("100 Continue") for a request that is refused anyway, so its client never sends it."""

    def handle_expect_100(self):
        return True if _refusal(self.headers) is not None else super().handle_expect_100()

    def run_wsgi(self):
        # Werkzeug writes its own invitation when the header is there: once is enough, or none.
        del self.headers["Expect"]
        super().run_wsgi()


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
    if not _TOKEN:
        sys.exit(f"whisper_service_faster.py: no token in {TOKEN_VARIABLE}; the service is started by Dorvalint")
    app.run(host=HOST, port=PORT, threaded=True, use_reloader=False, request_handler=_Handler)
