"""The bundled offline engine and the HTTP service script.

Run with the bundled environment's interpreter (resources/python/bin/python3),
which finds the engine through its .pth file.
"""

import io
import os
import subprocess
import sys
import tempfile
import threading
import unittest
import wave

import numpy

RESOURCES = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..", "resources"))
sys.path.insert(0, RESOURCES)

import faster_whisper  # noqa: E402
import whisper  # noqa: E402
from faster_whisper import WhisperModel  # noqa: E402

FIRST = "please call the office tomorrow morning"
SECOND = "the package arrived at the front desk"


def word_error_rate(reference, hypothesis):
    ref, hyp = reference.split(), hypothesis.split()
    d = [[i + j if i * j == 0 else 0 for j in range(len(hyp) + 1)] for i in range(len(ref) + 1)]
    for i in range(1, len(ref) + 1):
        for j in range(1, len(hyp) + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (ref[i - 1] != hyp[j - 1]))
    return d[len(ref)][len(hyp)] / len(ref)


class Audio:
    """Spoken test recordings: flite voices, encoded to WebM/Opus by ffmpeg."""

    folder = tempfile.mkdtemp(prefix="dorva-engine-test-")

    @classmethod
    def samples(cls, text, voice="slt"):
        path = os.path.join(cls.folder, "speech-%d.wav" % abs(hash((text, voice))))
        subprocess.run(["flite", "-voice", voice, "-t", text, "-o", path], check=True)
        with wave.open(path) as w:
            rate = w.getframerate()
            pcm = numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
        return rate, pcm

    @classmethod
    def webm(cls, name, rate, pcm):
        wav_path = os.path.join(cls.folder, name + ".wav")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(rate)
            w.writeframes(pcm.astype("<i2").tobytes())
        out = os.path.join(cls.folder, name + ".webm")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", wav_path, "-c:a", "libopus", "-b:a", "128k", out],
                       check=True)
        return out


def setUpModule():
    global TWO_PHRASES, ONE_PHRASE, FIRST_SECONDS, MODEL, TWO_PHRASES_RESULT, ONE_PHRASE_TEXTS
    rate, first = Audio.samples(FIRST, "slt")
    _, second = Audio.samples(SECOND, "rms")
    FIRST_SECONDS = len(first) / rate
    pause = numpy.zeros(int(rate * 1.2), dtype="<i2")
    TWO_PHRASES = Audio.webm("two-phrases", rate, numpy.concatenate([first, pause, second]))
    ONE_PHRASE = Audio.webm("one-phrase", rate, first)
    MODEL = WhisperModel("base", device="cpu", compute_type="int8")
    TWO_PHRASES_RESULT = transcribe(TWO_PHRASES)
    ONE_PHRASE_TEXTS = [s.text for s in transcribe(ONE_PHRASE)[0]]


def transcribe(audio, **options):
    segments, info = MODEL.transcribe(audio, beam_size=5, best_of=5, temperature=0.0, **options)
    return list(segments), info


class Models(unittest.TestCase):
    def test_names_and_settings(self):
        for name in ("tiny", "base", "small", "tiny.en", "base.en", "small.en"):
            self.assertEqual(WhisperModel(name, device="cpu", compute_type="int8").model_size, name)
        for name in ("huge", "medium", "large-v2", "Base", "", "../base"):
            with self.assertRaises(ValueError, msg=name) as raised:
                WhisperModel(name, device="cpu", compute_type="int8")
            self.assertIn("Invalid model size '%s'" % name, str(raised.exception))
        with self.assertRaises(ValueError):
            WhisperModel("base", device="cuda")
        with self.assertRaises(ValueError):
            WhisperModel("base", compute_type="int3")

    def test_bundled_engine_is_the_one_found(self):
        self.assertTrue(faster_whisper.__file__.startswith(os.path.join(RESOURCES, "engine")))

    def test_a_package_installed_into_the_environment_would_win(self):
        import sysconfig

        paths = [os.path.realpath(p) for p in sys.path]
        site = os.path.realpath(sysconfig.get_paths()["purelib"])
        engine = os.path.realpath(os.path.join(RESOURCES, "engine"))
        self.assertLess(paths.index(site), paths.index(engine))
        # Nothing beside the service script (the scripts' working directory) shadows either.
        self.assertFalse(os.path.exists(os.path.join(RESOURCES, "faster_whisper")))


class Transcription(unittest.TestCase):
    def test_speech_splits_at_the_pause_with_clean_words(self):
        segments, info = TWO_PHRASES_RESULT
        self.assertEqual(info.language, "en")
        self.assertEqual(info.language_probability, 1.0)
        self.assertEqual(len(segments), 2, [s.text for s in segments])
        self.assertLessEqual(word_error_rate(FIRST, segments[0].text.strip()), 0.25, segments[0].text)
        self.assertLessEqual(word_error_rate(SECOND, segments[1].text.strip()), 0.25, segments[1].text)
        self.assertLess(segments[0].start, segments[0].end)
        self.assertLess(segments[0].end, FIRST_SECONDS + 0.3)
        self.assertGreater(segments[1].start, FIRST_SECONDS + 0.5, "timings keep the silence in place")
        self.assertLessEqual(segments[1].end, info.duration + 0.05)
        for segment in segments:
            self.assertTrue(segment.text.startswith(" "))
            self.assertEqual(segment.text, segment.text.lower())
            for marker in ("(", ")", "<", ">", "[", "]", "+"):
                self.assertNotIn(marker, segment.text)

    def test_inputs_path_file_and_samples_agree(self):
        expected = ONE_PHRASE_TEXTS
        self.assertTrue(expected)
        with open(ONE_PHRASE, "rb") as f:
            self.assertEqual([s.text for s in transcribe(io.BytesIO(f.read()))[0]], expected)
        samples = faster_whisper.decode_audio(ONE_PHRASE)
        self.assertEqual(samples.dtype, numpy.float32)
        self.assertEqual([s.text for s in transcribe(samples)[0]], expected)

    def test_languages(self):
        silent = numpy.zeros(1600, dtype=numpy.float32)
        _, info = transcribe(silent, language="de")
        self.assertEqual(info.language, "de")
        for code in ("AUTO", "auto", "english", "xx"):
            with self.assertRaises(ValueError, msg=code):
                transcribe(silent, language=code)

    def test_truncated_recording_decodes_what_is_there(self):
        with open(TWO_PHRASES, "rb") as f:
            data = f.read()
        segments, info = transcribe(io.BytesIO(data[: len(data) // 2]))
        self.assertGreater(info.duration, 0.5)
        self.assertLess(info.duration, FIRST_SECONDS + 1.5)
        self.assertTrue(segments, "the first phrase survives")

    def test_silence_and_garbage(self):
        silent = numpy.zeros(16000, dtype=numpy.float32)
        self.assertEqual(transcribe(silent)[0], [])
        for bad in (b"", b"not audio at all" * 100):
            with self.assertRaises(Exception):
                transcribe(io.BytesIO(bad))

    def test_concurrent_use_gives_the_same_words(self):
        results = [None] * 2

        def work(i):
            results[i] = [s.text for s in WhisperModel("small").transcribe(ONE_PHRASE)[0]]

        threads = [threading.Thread(target=work, args=(i,)) for i in range(2)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        self.assertEqual(results, [ONE_PHRASE_TEXTS] * 2)

    def test_whisper_package(self):
        result = whisper.load_model("base").transcribe(ONE_PHRASE)
        self.assertEqual(len(result["segments"]), 1)
        self.assertLessEqual(word_error_rate(FIRST, result["text"].strip()), 0.25)
        with self.assertRaises(RuntimeError):
            whisper.load_model("huge")


class Independence(unittest.TestCase):
    def test_the_same_recording_gives_the_same_words_whatever_came_before(self):
        def record(audio):
            segments, _ = transcribe(audio, word_timestamps=True)
            return [(s.text, s.start, s.end, [tuple(w) for w in s.words]) for s in segments]

        noise = numpy.random.default_rng(7).normal(0.0, 0.05, 3 * 16000).astype(numpy.float32)
        earlier = {
            "itself": ONE_PHRASE,
            "two phrases ending in speech": TWO_PHRASES,
            "loud noise": noise,
            "digital silence": numpy.zeros(2 * 16000, dtype=numpy.float32),
        }
        expected = None
        for name, before in earlier.items():
            transcribe(before)
            words = record(ONE_PHRASE)
            self.assertTrue(words)
            if expected is None:
                expected = words
            self.assertEqual(words, expected, "after %s" % name)


class Trimming(unittest.TestCase):
    def test_the_silence_around_the_words_is_cut_only_where_there_is_some_to_cut(self):
        from dorva_sphinx import SAMPLE_RATE, SPEECH_MARGIN_SECONDS, speech_span

        noise = numpy.random.default_rng(3).normal(0.0, 16.0, 8 * SAMPLE_RATE)
        tone = 3000.0 * numpy.sin(numpy.arange(2 * SAMPLE_RATE) * 2 * numpy.pi * 220 / SAMPLE_RATE)
        margin = SPEECH_MARGIN_SECONDS
        # (silence before, after, in s) -> (where the decoded part starts, how much of the end goes)
        cases = {
            (2.0, 2.0): (2.0 - margin, 2.0 - margin),
            (2.0, 0.6): (2.0 - margin, 0.0),  # 0.3 s to cut after the margin: kept
            (0.6, 2.0): (0.0, 2.0 - margin),
            (0.1, 0.1): (0.0, 0.0),
        }
        for (before, after), (start, cut) in cases.items():
            silence_before, silence_after = (numpy.zeros(int(s * SAMPLE_RATE)) for s in (before, after))
            speech = numpy.concatenate([silence_before, tone, silence_after])
            samples = speech + noise[: len(speech)]
            first, end = speech_span(samples)
            self.assertAlmostEqual(first / SAMPLE_RATE, start, delta=0.02, msg="silence %s s before" % before)
            self.assertAlmostEqual((len(samples) - end) / SAMPLE_RATE, cut, delta=0.02, msg="silence %s s after" % after)
        silence = noise[: 3 * SAMPLE_RATE]
        self.assertEqual(speech_span(silence), (0, len(silence)), "nothing to keep: decoded whole")


FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
# Three seconds of low pink noise on the fake microphone, with silence around
# it, as the program's page recorded it (WebM/Opus): the recogniser names a
# word ("if") for it.
RECORDED_PINK_NOISE = os.path.join(FIXTURES, "pink-noise-as-recorded.webm")


def sox_noise(kind, volume, seconds=3, before=1, after=2):
    """Samples of sox's noise of that kind, with silence around it, as 16-bit values."""
    path = os.path.join(Audio.folder, "%s-%s.wav" % (kind, volume))
    # Repeatable (-R): the same noise every run, so a result is the rule's, not the draw's.
    subprocess.run(["sox", "-R", "-n", "-r", "16000", "-c", "1", "-b", "16", path, "synth", str(seconds), kind,
                    "vol", str(volume), "pad", str(before), str(after)], check=True)
    with wave.open(path) as w:
        return numpy.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(numpy.float64)


def room_noise(rms, seconds, seed):
    return numpy.random.default_rng(seed).normal(0.0, rms, int(seconds * 16000))


class NoSpeech(unittest.TestCase):
    def test_noise_alone_gives_no_segment(self):
        recordings = {"pink noise as the page recorded it": RECORDED_PINK_NOISE}
        for volume in (0.01, 0.05, 0.2):
            for kind in ("pinknoise", "brownnoise"):
                recordings["%s at %s" % (kind, volume)] = Audio.webm("%s-%s" % (kind, volume), 16000,
                                                                      sox_noise(kind, volume))
        for rms in (16, 64, 256):  # a quiet room to a loud one, all of the recording
            recordings["room noise at %s" % rms] = Audio.webm("room-%s" % rms, 16000, room_noise(rms, 4, rms))
        for name, path in recordings.items():
            self.assertEqual([s.text for s in transcribe(path)[0]], [], name)

    def test_a_segment_kept_over_noise_says_how_likely_it_is_no_speech(self):
        segments, _ = transcribe(RECORDED_PINK_NOISE, no_speech_threshold=None)
        self.assertTrue(segments, "without a threshold the word named for the noise comes back")
        self.assertTrue(all(s.no_speech_prob > 0.6 for s in segments), [(s.text, s.no_speech_prob) for s in segments])

    def test_speech_keeps_its_words_with_and_without_noise_around(self):
        rate, speech = Audio.samples(FIRST, "rms")
        self.assertEqual(rate, 16000)
        speech = speech.astype(numpy.float64)
        pink = sox_noise("pinknoise", 0.02, seconds=len(speech) / rate + 4, before=0, after=0)
        silence = numpy.zeros(2 * rate)
        around = numpy.concatenate([silence, speech, silence])
        recordings = {
            "alone": speech,
            "with silence around": around,
            "in a quiet room": around + room_noise(16, len(around) / rate, 1),
            "with pink noise throughout": around + pink[: len(around)],
            "with pink noise before and after": numpy.concatenate([pink[: 2 * rate], speech, pink[2 * rate: 4 * rate]]),
        }
        for name, samples in recordings.items():
            segments, _ = transcribe(Audio.webm("speech-" + name.replace(" ", "-"), rate, numpy.clip(samples, -32768, 32767)))
            heard = " ".join(s.text.strip() for s in segments)
            self.assertLessEqual(word_error_rate(FIRST, heard), 0.25, "%s: %r" % (name, heard))
            self.assertTrue(all(s.no_speech_prob < 0.5 for s in segments), (name, [s.no_speech_prob for s in segments]))


class _Zeros(io.RawIOBase):
    """A body of `size` zero bytes made as it is read, so a large one costs the test nothing."""

    def __init__(self, size):
        self.size = size
        self.position = 0
        self.taken = 0

    def readable(self):
        return True

    def seekable(self):
        return True

    def seek(self, offset, whence=io.SEEK_SET):
        self.position = offset + (self.size if whence == io.SEEK_END else 0)
        return self.position

    def tell(self):
        return self.position

    def readinto(self, buffer):
        n = max(0, min(len(buffer), self.size - self.position))
        buffer[:n] = bytes(n)
        self.position += n
        self.taken += n
        return n


class Service(unittest.TestCase):
    TOKEN = "token-of-this-start"

    @classmethod
    def setUpClass(cls):
        os.environ["DORVALINT_SERVICE_TOKEN"] = cls.TOKEN
        import whisper_service_faster

        cls.service = whisper_service_faster
        cls.client = whisper_service_faster.app.test_client()

    def call(self, method, path, host="127.0.0.1:5001", token=TOKEN, headers=(), **kwargs):
        """A request as the program sends it, with what a case changes."""
        sent = {"Authorization": f"Bearer {token}"} if token is not None else {}
        sent.update(headers)
        return self.client.open(path, method=method, base_url=f"http://{host}", headers=sent, **kwargs)

    def test_listens_on_loopback_only(self):
        self.assertEqual((self.service.HOST, self.service.PORT), ("127.0.0.1", 5001))
        self.assertNotIn("DORVALINT_SERVICE_TOKEN", os.environ, "taken out, so no child of the service inherits it")

    def test_health(self):
        for host in ("127.0.0.1:5001", "localhost:5001", "LocalHost:5001"):
            answer = self.call("GET", "/health", host=host)
            self.assertEqual(answer.status_code, 200, host)
            self.assertEqual(answer.get_json(), {"status": "healthy", "models_loaded": answer.get_json()["models_loaded"], "port": 5001})

    def test_refusals(self):
        over = self.service.MAX_UPLOAD_BYTES + 1
        cases = [
            ("another host name (DNS rebinding)", dict(host="attacker.example:5001"), 403),
            ("our address without its port", dict(host="127.0.0.1"), 403),
            ("another port", dict(host="localhost:5002"), 403),
            ("a web page's request", dict(headers={"Origin": "https://attacker.example"}), 403),
            ("a sandboxed page's request", dict(headers={"Origin": "null"}), 403),
            ("no token", dict(token=None), 401),
            ("a wrong token", dict(token="token-of-another-start"), 401),
            ("a token with the wrong scheme", dict(token=None, headers={"Authorization": f"Basic {self.TOKEN}"}), 401),
            ("a declared length over the limit",
             dict(data=b"x", environ_overrides={"CONTENT_LENGTH": str(over)}), 413),
        ]
        for what, change, status in cases:
            for method, path in (("GET", "/health"), ("POST", "/transcribe")):
                answer = self.call(method, path, **change)
                self.assertEqual(answer.status_code, status, (what, path))
                self.assertEqual(list(answer.get_json()), ["error", "text", "language"], what)
                self.assertTrue(answer.get_json()["error"].startswith("Request refused: "), what)

    def test_a_body_without_a_length_is_read_only_up_to_the_limit(self):
        limit = self.service.MAX_UPLOAD_BYTES
        body = _Zeros(6 * limit)
        answer = self.call("POST", "/transcribe", input_stream=body,
                           environ_overrides={"wsgi.input_terminated": True, "CONTENT_LENGTH": ""})
        self.assertEqual(answer.status_code, 413)
        self.assertEqual(body.taken, limit + 1)

    def test_transcribe(self):
        with open(ONE_PHRASE, "rb") as f:
            data = f.read()
        raw = self.call("POST", "/transcribe?model=base", data=data)
        self.assertEqual(raw.status_code, 200, raw.data)
        body = raw.get_json()
        self.assertEqual(list(body), ["text", "language", "language_probability", "segments"])
        self.assertLessEqual(word_error_rate(FIRST, body["text"]), 0.25)
        form = self.call("POST", "/transcribe", data={"audio": (io.BytesIO(data), "a.webm"), "language": "en"})
        self.assertEqual(form.get_json()["text"], body["text"])
        # A raw body labelled as a form (what a client sends without a content type of its own).
        for content_type in ("application/x-www-form-urlencoded", "multipart/form-data"):
            labelled = self.call("POST", "/transcribe?model=base", data=data, content_type=content_type)
            self.assertEqual(labelled.status_code, 200, (content_type, labelled.data))
            self.assertEqual(labelled.get_json()["text"], body["text"], content_type)
        # A body that arrives in chunks, without a length, within the limit.
        chunked = self.call("POST", "/transcribe?model=base", input_stream=io.BytesIO(data),
                            environ_overrides={"wsgi.input_terminated": True, "CONTENT_LENGTH": ""})
        self.assertEqual(chunked.get_json()["text"], body["text"])
        bad = self.call("POST", "/transcribe?model=huge", data=data)
        self.assertEqual(bad.status_code, 500)
        self.assertEqual(bad.get_json()["language"], "unknown")
        self.assertIn("Invalid model size", bad.get_json()["error"])


if __name__ == "__main__":
    unittest.main()
