"""The spoken sets the engine benchmark measures on, made at run time.

- "flite": dictation sentences spoken by flite's voices slt, rms and awb in
  turn, with 1-3 s of silence before and after the words (a push-to-talk
  recording starts before the first word and ends after the last), carrying
  the faint noise of a quiet room, encoded to WebM/Opus at 128 kbit/s as the
  page's recorder writes them.
- "human": the read-speech clips of Debian's pocketsphinx-testdata (needed for
  this set only), as they are, and the same clips as the road records them
  ("human-road": the silence around them and WebM/Opus).
"""

import os
import random
import subprocess
import wave

import numpy

SENTENCES = [
    "please call the office tomorrow morning",
    "the package arrived at the front desk",
    "we will meet at the station after lunch",
    "send me the report before the end of the day",
    "the meeting has been moved to thursday afternoon",
    "can you check the numbers in the second table",
    "i think we should order more paper for the printer",
    "the train was late again this morning",
    "remember to water the plants while i am away",
    "our new office is on the third floor",
    "the weather will be cold and windy tomorrow",
    "thank you for your help with the project",
    "let me know when you are ready to start",
    "the library closes at six in the evening",
    "she wrote a long letter to her brother",
    "we need to buy bread milk and eggs",
    "the children played in the garden all day",
    "please turn off the lights when you leave",
    "the doctor will see you in ten minutes",
    "i would like to book a table for two",
    "the car needs new tires before the winter",
    "he forgot his keys at home again",
    "the price of coffee went up last month",
    "we watched a good film on friday night",
]
VOICES = ("slt", "rms", "awb")

TESTDATA = "/usr/share/pocketsphinx/test/data"
# Clip and what is said in it, from the package's transcription files.
HUMAN_CLIPS = [
    ("librivox/sense_and_sensibility_01_austen_64kb-0870.wav",
     "and mister john dashwood had then leisure to consider how much there might be prudently in his power to do for them"),
    ("librivox/sense_and_sensibility_01_austen_64kb-0880.wav", "he was not an ill disposed young man"),
    ("librivox/sense_and_sensibility_01_austen_64kb-0890.wav",
     "unless to be rather cold hearted and rather selfish is to be ill disposed"),
    ("librivox/sense_and_sensibility_01_austen_64kb-0920.wav",
     "had he married a more amiable woman he might have been made still more respectable than he was"),
    ("librivox/sense_and_sensibility_01_austen_64kb-0930.wav", "he might even have been made amiable himself"),
    ("cards/001.wav", "ten of clubs"),
    ("cards/002.wav", "four queen of clubs"),
    ("cards/003.wav", "seven of clubs"),
    ("cards/004.wav", "five five"),
    ("cards/005.wav", "eight of spades four of clubs seven of hearts"),
    ("goforward.raw", "go forward ten meters"),
]

# A quiet room through a microphone: about -66 dBFS of noise.
ROOM_NOISE_RMS = 16.0


def word_errors(reference, hypothesis):
    """Substitutions, deletions and insertions between two word lists."""
    ref, hyp = reference.split(), hypothesis.split()
    row = list(range(len(hyp) + 1))
    for i in range(1, len(ref) + 1):
        previous, row[0] = row[0], i
        for j in range(1, len(hyp) + 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (ref[i - 1] != hyp[j - 1]))
    return row[len(hyp)]


def _read_wav(path):
    with wave.open(path) as w:
        return w.getframerate(), numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2")


def _write_wav(path, rate, pcm):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.astype("<i2").tobytes())


def _road_recording(folder, name, rate, speech, rng):
    before = numpy.zeros(int(rate * rng.uniform(1.0, 3.0)))
    after = numpy.zeros(int(rate * rng.uniform(1.0, 3.0)))
    signal = numpy.concatenate([before, speech.astype(numpy.float64), after])
    signal += numpy.random.default_rng(rng.randrange(1 << 30)).normal(0.0, ROOM_NOISE_RMS, len(signal))
    wav = os.path.join(folder, name + ".wav")
    _write_wav(wav, rate, numpy.clip(numpy.round(signal), -32768, 32767))
    out = os.path.join(folder, name + ".webm")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libopus", "-b:a", "128k", out], check=True)
    os.remove(wav)
    return out


def flite_set(folder, seed=25):
    """[(path, reference)] of the flite sentences as road recordings."""
    rng = random.Random(seed)
    out = []
    for index, sentence in enumerate(SENTENCES):
        raw = os.path.join(folder, "flite-%02d.wav" % index)
        subprocess.run(["flite", "-voice", VOICES[index % len(VOICES)], "-t", sentence, "-o", raw], check=True)
        rate, pcm = _read_wav(raw)
        os.remove(raw)
        out.append((_road_recording(folder, "flite-%02d" % index, rate, pcm, rng), sentence))
    return out


def human_sets(folder, seed=25):
    """{"human": [(path, reference)], "human-road": [(path, reference)]}."""
    if not os.path.isdir(TESTDATA):
        raise SystemExit("the human set needs Debian's pocketsphinx-testdata (apt-get install pocketsphinx-testdata)")
    rng = random.Random(seed)
    plain, road = [], []
    for index, (clip, reference) in enumerate(HUMAN_CLIPS):
        path = os.path.join(TESTDATA, clip)
        if path.endswith(".raw"):  # headerless 16 kHz 16-bit mono
            rate, pcm = 16000, numpy.fromfile(path, dtype="<i2")
            path = os.path.join(folder, "human-%02d.wav" % index)
            _write_wav(path, rate, pcm)
        else:
            rate, pcm = _read_wav(path)
        plain.append((path, reference))
        road.append((_road_recording(folder, "human-road-%02d" % index, rate, pcm, rng), reference))
    return {"human": plain, "human-road": road}
