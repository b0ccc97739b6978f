"""The offline recogniser behind the bundled faster_whisper and whisper packages.

Debian's pocketsphinx with its US-English model does the recognition; PyAV
decodes any container to 16 kHz mono. The decoder is not thread-safe, so every
use goes through one lock per recogniser.

A push-to-talk recording starts before the first word and ends after the
last: the silence around the words is cut off (with a margin) before
decoding, and each recording is decoded from the same starting state, so the
same recording gives the same words whatever was decoded before it.
"""

import math
import os
import re
import threading

SAMPLE_RATE = 16000
FRAMES_PER_SECOND = 100

# Wider beams than the defaults roughly halve the error rate on dictation, and
# keeping the silence in place keeps the word timings right.
_DECODER_SETTINGS = {
    "-beam": 1e-60,
    "-wbeam": 1e-40,
    "-pbeam": 1e-60,
}

# A pause at least this long between words starts a new segment.
SEGMENT_PAUSE_SECONDS = 0.5

_ALTERNATE_PRONUNCIATION = re.compile(r"\(\d+\)$")

# The recogniser names some word for anything, even digital silence: a word
# whose stretch of audio is quieter than this (RMS of 16-bit samples, about
# -56 dBFS, well under a microphone's noise floor in speech) is dropped.
MINIMUM_WORD_RMS = 50.0


# The energy detector that finds where the words are: 10 ms frames; a frame
# is speech when its RMS is both 12 dB over the recording's noise floor (its
# quietest tenth) and over MINIMUM_WORD_RMS (anything quieter would be
# dropped as near-silence anyway). The margin kept around the first and last
# speech frame holds the soft starts and ends of words (an "h", an "f", a
# trailing "s") that stay under the threshold, and the bit of silence before
# the words the recogniser expects.
FRAME_SAMPLES = SAMPLE_RATE // FRAMES_PER_SECOND
NOISE_FLOOR_PERCENTILE = 10
SPEECH_OVER_FLOOR = 4.0  # in RMS: 12 dB
SPEECH_MARGIN_SECONDS = 0.3
# An end is cut only when that cuts off at least this much: a shorter cut saves
# little decoding but still shifts the means the recogniser normalises the
# whole utterance by, which can change a word of a recording that had hardly
# any silence to begin with.
SHORTEST_CUT_SECONDS = 0.5


# Speech rises and falls with its syllables: over the stretch from the first to
# the last speech frame, the loud frames (the 90th percentile of the frames'
# RMS) are many times louder than the quiet ones (the 10th). A noise that
# starts and ends, however loud, stays level in between. Measured on the
# benchmark's spoken sets and on pink, brown and white noise at several levels
# (also as the page records them): speech 12-42 dB between the two, noise alone
# 1-10.3 dB. Up to the lower ratio a stretch counts as no speech at all, from
# the upper one as speech; in between the evidence grows with the ratio's
# logarithm. (The recogniser's word posteriors do not tell the two apart: it
# names words for noise with posteriors up to 1.0, and spoken words often have
# a few hundredths.)
SPEECH_SPAN_HIGH_PERCENTILE = 90
SPEECH_SPAN_LOW_PERCENTILE = 10
LEVEL_RATIO_OF_NO_SPEECH = 3.0  # 9.5 dB
LEVEL_RATIO_OF_SPEECH = 5.0  # 14 dB


def _frame_rms(samples):
    import numpy

    count = len(samples) // FRAME_SAMPLES
    frames = numpy.asarray(samples[: count * FRAME_SAMPLES], dtype=numpy.float64).reshape(count, FRAME_SAMPLES)
    return numpy.sqrt((frames * frames).mean(axis=1))


def _speech_frames(rms):
    import numpy

    threshold = max(MINIMUM_WORD_RMS, SPEECH_OVER_FLOOR * float(numpy.percentile(rms, NOISE_FLOOR_PERCENTILE)))
    return numpy.flatnonzero(rms > threshold)


def speech_evidence(samples):
    """How surely the energy detector's speech frames are speech, from 0 (none,
    or a level noise) to 1: by how much the loudness varies between the first
    and the last of them."""
    import numpy

    rms = _frame_rms(samples)
    if len(rms) == 0:
        return 0.0
    speech = _speech_frames(rms)
    if len(speech) == 0:
        return 0.0
    stretch = rms[speech[0]: speech[-1] + 1]
    low = max(1.0, float(numpy.percentile(stretch, SPEECH_SPAN_LOW_PERCENTILE)))
    ratio = float(numpy.percentile(stretch, SPEECH_SPAN_HIGH_PERCENTILE)) / low
    if ratio <= LEVEL_RATIO_OF_NO_SPEECH:
        return 0.0
    share = math.log(ratio / LEVEL_RATIO_OF_NO_SPEECH) / math.log(LEVEL_RATIO_OF_SPEECH / LEVEL_RATIO_OF_NO_SPEECH)
    return min(1.0, share)


def speech_span(samples):
    """(first, end) sample indices of the part of `samples` to decode: from the
    margin before the first speech frame to the margin after the last, each end
    kept whole when less than SHORTEST_CUT_SECONDS would go. All of it when no
    frame counts as speech: a recording is never cut to nothing."""
    rms = _frame_rms(samples)
    if len(rms) == 0:
        return 0, len(samples)
    speech = _speech_frames(rms)
    if len(speech) == 0:
        return 0, len(samples)
    margin = int(SPEECH_MARGIN_SECONDS * SAMPLE_RATE)
    first = max(0, int(speech[0]) * FRAME_SAMPLES - margin)
    end = min(len(samples), (int(speech[-1]) + 1) * FRAME_SAMPLES + margin)
    shortest = int(SHORTEST_CUT_SECONDS * SAMPLE_RATE)
    if first < shortest:
        first = 0
    if len(samples) - end < shortest:
        end = len(samples)
    return first, end


def _is_filler(word):
    return word.startswith("<") or word.startswith("[") or word.startswith("++") or word.startswith("+")


def decode_audio(source, sampling_rate=SAMPLE_RATE):
    """Decodes a path or binary file object to 16-bit mono PCM bytes at sampling_rate."""
    import av  # imported here so that importing the package stays cheap

    chunks = []
    with av.open(source, mode="r", metadata_errors="ignore") as container:
        if not container.streams.audio:
            raise ValueError("no audio stream in input")
        resampler = av.AudioResampler(format="s16", layout="mono", rate=sampling_rate)
        try:
            for frame in container.decode(audio=0):
                frame.pts = None
                for out in resampler.resample(frame):
                    chunks.append(out.to_ndarray().tobytes())
        except av.error.InvalidDataError:
            pass  # a truncated recording: keep what decoded
        for out in resampler.resample(None):
            chunks.append(out.to_ndarray().tobytes())
    return b"".join(chunks)


def pcm_from_float_array(samples):
    """Float samples in [-1, 1] (16 kHz mono) to 16-bit PCM bytes."""
    import numpy

    clipped = numpy.clip(numpy.asarray(samples, dtype=numpy.float32), -1.0, 1.0)
    return (clipped * 32767.0).astype("<i2").tobytes()


class Word:
    __slots__ = ("text", "start", "end", "probability")

    def __init__(self, text, start, end, probability):
        self.text, self.start, self.end, self.probability = text, start, end, probability


class Recogniser:
    """One loaded pocketsphinx decoder."""

    def __init__(self):
        from pocketsphinx import Decoder, get_model_path

        model = get_model_path()
        config = Decoder.default_config()
        config.set_string("-hmm", os.path.join(model, "en-us"))
        config.set_string("-lm", os.path.join(model, "en-us.lm.bin"))
        config.set_string("-dict", os.path.join(model, "cmudict-en-us.dict"))
        config.set_string("-logfn", os.devnull)
        for key, value in _DECODER_SETTINGS.items():
            config.set_float(key, value)
        config.set_boolean("-remove_silence", False)
        self._decoder = Decoder(config)
        self._lock = threading.Lock()

    def words(self, pcm):
        """Recognises 16 kHz 16-bit mono PCM; returns the spoken words with their
        times in the whole recording."""
        if len(pcm) < 2:
            return []
        samples = samples_of(pcm)
        first, end = speech_span(samples)
        offset = first / SAMPLE_RATE
        with self._lock:
            decoder = self._decoder
            # A new stream forgets the noise estimate the front end carried over
            # from the last recording, which otherwise changes the words.
            decoder.start_stream()
            decoder.start_utt()
            decoder.process_raw(pcm[first * 2: end * 2], False, True)
            decoder.end_utt()
            if decoder.hyp() is None:
                return []
            logmath = decoder.get_logmath()
            found = []
            for seg in decoder.seg():
                word = _ALTERNATE_PRONUNCIATION.sub("", seg.word)
                start = offset + seg.start_frame / FRAMES_PER_SECOND
                finish = offset + (seg.end_frame + 1) / FRAMES_PER_SECOND
                if _is_filler(word):
                    continue
                if _rms(samples, start, finish) < MINIMUM_WORD_RMS:
                    continue
                probability = min(1.0, max(0.0, logmath.exp(seg.prob)))
                found.append(Word(word, start, finish, probability))
            return found


def samples_of(pcm):
    """16-bit PCM bytes as float64 samples."""
    import numpy

    return numpy.frombuffer(pcm[: len(pcm) // 2 * 2], dtype="<i2").astype(numpy.float64)


def _rms(samples, start, end):
    span = samples[int(start * SAMPLE_RATE): int(end * SAMPLE_RATE)]
    if len(span) == 0:
        return 0.0
    return float((span * span).mean() ** 0.5)


def split_at_pauses(words, pause=SEGMENT_PAUSE_SECONDS):
    """Groups words into runs separated by pauses of at least `pause` seconds."""
    runs = []
    for word in words:
        if runs and word.start - runs[-1][-1].end < pause:
            runs[-1].append(word)
        else:
            runs.append([word])
    return runs


_shared = None
_shared_lock = threading.Lock()


def shared_recogniser():
    """The process's one decoder: loading it takes most of a second."""
    global _shared
    with _shared_lock:
        if _shared is None:
            _shared = Recogniser()
        return _shared


def to_pcm(audio):
    """Accepts a path, a binary file object or a float sample array."""
    if isinstance(audio, (str, bytes, os.PathLike)) or hasattr(audio, "read"):
        return decode_audio(os.fsdecode(audio) if isinstance(audio, (bytes, os.PathLike)) else audio)
    return pcm_from_float_array(audio)
