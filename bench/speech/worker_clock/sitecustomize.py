"""Loaded by the speech benchmark's worker through PYTHONPATH: notes when each
request line was read and when its answer went out, on the monotonic clock
the benchmark reads too, so the benchmark can tell the worker's time from the
program's glue around it. Changes nothing the worker reads or writes.

Active only when DORVA_BENCH_WORKER_CLOCK names the file to append
"pid read_ns answered_ns" lines to.
"""

import os
import sys
import time

_CLOCK_FILE = os.environ.get("DORVA_BENCH_WORKER_CLOCK")


class _TimedLines:
    def __init__(self, raw, clock):
        self._raw, self._clock = raw, clock

    def readline(self, *args):
        self._clock.write_note()
        line = self._raw.readline(*args)
        if line.strip():
            self._clock.read_ns = time.monotonic_ns()
        return line

    def __getattr__(self, name):
        return getattr(self._raw, name)


class _TimedStdin:
    def __init__(self, stdin, clock):
        self._stdin = stdin
        self.buffer = _TimedLines(stdin.buffer, clock)

    def __getattr__(self, name):
        return getattr(self._stdin, name)


class _TimedAnswers:
    def __init__(self, stream, clock):
        self._stream, self._clock = stream, clock
        self._note_only = False

    def write(self, text):
        # The recording's length goes out ahead of the answer; it is no answer.
        if text.strip():
            self._note_only = text.startswith("DURATION ")
        return self._stream.write(text)

    def flush(self):
        if not self._note_only:
            self._clock.answered()  # before the write: the reader may have the answer before flush returns
        self._stream.flush()

    def __getattr__(self, name):
        return getattr(self._stream, name)


class _Clock:
    def __init__(self, path):
        self._out = open(path, "a", buffering=1)
        self.read_ns = None
        self._note = None

    def answered(self):
        if self.read_ns is not None:  # not the ready line
            self._note = (self.read_ns, time.monotonic_ns())
            self.read_ns = None

    def write_note(self):
        # Written once the worker waits for its next request, off the answer's way.
        if self._note:
            self._out.write("%d %d %d\n" % ((os.getpid(),) + self._note))
            self._note = None


if _CLOCK_FILE:
    _clock = _Clock(_CLOCK_FILE)
    sys.stdin = _TimedStdin(sys.stdin, _clock)
    _fdopen = os.fdopen

    def _timed_fdopen(fd, *args, **kwargs):
        stream = _fdopen(fd, *args, **kwargs)
        return _TimedAnswers(stream, _clock) if "w" in (args[0] if args else kwargs.get("mode", "r")) else stream

    os.fdopen = _timed_fdopen
