import numpy

from dorva_sphinx import SAMPLE_RATE, decode_audio as _decode_pcm


def decode_audio(input_file, sampling_rate=SAMPLE_RATE, split_stereo=False):
    """Decodes a file to a float32 mono array at sampling_rate, as faster-whisper does."""
    pcm = _decode_pcm(input_file, sampling_rate)
    samples = numpy.frombuffer(pcm, dtype="<i2").astype(numpy.float32) / 32768.0
    if split_stereo:
        return samples, samples
    return samples
