"""The bundled offline stand-in for the whisper package's loading and transcription calls."""

import dorva_sphinx

_MODELS = ("tiny.en", "tiny", "base.en", "base", "small.en", "small")


def available_models():
    return list(_MODELS)


class Whisper:
    def __init__(self, name):
        self.name = name
        self._recogniser = dorva_sphinx.shared_recogniser()

    def transcribe(self, audio, language=None, **kwargs):
        pcm = dorva_sphinx.to_pcm(audio)
        segments = []
        for index, run in enumerate(dorva_sphinx.split_at_pauses(self._recogniser.words(pcm))):
            segments.append({
                "id": index,
                "start": round(run[0].start, 2),
                "end": round(run[-1].end, 2),
                "text": " " + " ".join(w.text for w in run),
            })
        return {
            "text": "".join(s["text"] for s in segments),
            "segments": segments,
            "language": language or "en",
        }


def load_model(name, device=None, download_root=None, in_memory=False):
    if name not in _MODELS:
        raise RuntimeError("Model %s not found; available models = %s" % (name, available_models()))
    return Whisper(name)
