"""The bundled offline stand-in for faster-whisper (same calls, a different recogniser).

A real faster-whisper installed into the environment's site-packages is found
before this folder and takes over with no change to the program.
"""

from faster_whisper.audio import decode_audio
from faster_whisper.transcribe import Segment, TranscriptionInfo, WhisperModel, Word
from faster_whisper.utils import available_models

__all__ = ["available_models", "decode_audio", "WhisperModel", "Segment", "TranscriptionInfo", "Word"]
__version__ = "0.0.0+bundled-pocketsphinx"
