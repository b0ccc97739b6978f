"""WhisperModel with faster-whisper's signature over the bundled recogniser."""

import collections

import dorva_sphinx
from faster_whisper.languages import LANGUAGE_CODES
from faster_whisper.utils import available_models

Word = collections.namedtuple("Word", ["start", "end", "word", "probability"])

Segment = collections.namedtuple(
    "Segment",
    ["id", "seek", "start", "end", "text", "tokens", "avg_logprob", "compression_ratio",
     "no_speech_prob", "words", "temperature"],
)

TranscriptionInfo = collections.namedtuple(
    "TranscriptionInfo",
    ["language", "language_probability", "duration", "duration_after_vad", "all_language_probs",
     "transcription_options", "vad_options"],
)

_DEVICES = ("cpu", "auto")
_COMPUTE_TYPES = ("default", "auto", "int8", "int8_float32", "int8_float16", "int8_bfloat16",
                  "int16", "float16", "bfloat16", "float32")
# The recogniser only knows US English.
_RECOGNISED_LANGUAGE = "en"
# faster-whisper's own default: a segment more likely no speech than this is left out.
_NO_SPEECH_THRESHOLD = 0.6


def no_speech_prob(evidence):
    """How likely a segment holds no speech, from the energy detector's evidence
    that the recording's loud stretch is speech (see dorva_sphinx.speech_evidence)."""
    return round(1.0 - evidence, 3)


class WhisperModel:
    def __init__(self, model_size_or_path, device="auto", device_index=0, compute_type="default",
                 cpu_threads=0, num_workers=1, download_root=None, local_files_only=False, **kwargs):
        if model_size_or_path not in available_models():
            raise ValueError(
                "Invalid model size '%s', expected one of: %s"
                % (model_size_or_path, ", ".join(available_models()))
            )
        if device not in _DEVICES:
            raise ValueError("unsupported device %s" % device)
        if compute_type not in _COMPUTE_TYPES:
            raise ValueError("Requested %s compute type, but it is not supported" % compute_type)
        self.model_size = model_size_or_path
        self._recogniser = dorva_sphinx.shared_recogniser()

    def transcribe(self, audio, language=None, task="transcribe", beam_size=5, best_of=5, patience=1,
                   length_penalty=1, temperature=(0.0, 0.2, 0.4, 0.6, 0.8, 1.0), word_timestamps=False,
                   **kwargs):
        if language is not None and language not in LANGUAGE_CODES:
            raise ValueError("'%s' is not a valid language code" % language)
        if task not in ("transcribe", "translate"):
            raise ValueError("'%s' is not a valid task" % task)
        if int(beam_size) < 1 or int(best_of) < 1:
            raise ValueError("beam_size and best_of must be at least 1")

        pcm = dorva_sphinx.to_pcm(audio)
        duration = len(pcm) / 2 / dorva_sphinx.SAMPLE_RATE
        first_temperature = temperature[0] if isinstance(temperature, (list, tuple)) else float(temperature)

        detected = language or _RECOGNISED_LANGUAGE
        info = TranscriptionInfo(
            language=detected,
            language_probability=1.0,
            duration=duration,
            duration_after_vad=duration,
            all_language_probs=None if language else [(_RECOGNISED_LANGUAGE, 1.0)],
            transcription_options=None,
            vad_options=None,
        )
        # As faster-whisper does: the audio is decoded and the information known
        # at once, the words are recognised as the segments are read.
        threshold = kwargs.get("no_speech_threshold", _NO_SPEECH_THRESHOLD)
        return self._segments(pcm, first_temperature, word_timestamps, threshold), info

    def _segments(self, pcm, first_temperature, word_timestamps, threshold):
        words = self._recogniser.words(pcm)
        evidence = dorva_sphinx.speech_evidence(dorva_sphinx.samples_of(pcm)) if words else 0.0
        number = 0
        for run in dorva_sphinx.split_at_pauses(words):
            unlikely = no_speech_prob(evidence)
            if threshold is not None and unlikely > threshold:
                continue
            number += 1
            yield Segment(
                id=number,
                seek=0,
                start=round(run[0].start, 2),
                end=round(run[-1].end, 2),
                text=" " + " ".join(w.text for w in run),
                tokens=[],
                avg_logprob=0.0,
                compression_ratio=1.0,
                no_speech_prob=unlikely,
                words=[Word(w.start, w.end, " " + w.text, w.probability) for w in run] if word_timestamps else None,
                temperature=first_temperature,
            )
