"""Word error and time of the bundled engine, and of another copy of it to compare with.

Usage (run by hand, with the bundled runtime's interpreter):
    resources/python/bin/python3 bench/speech/engine_bench.py [--runs N] [--sets NAME,...] ENGINE_DIR [OTHER_ENGINE_DIR]

ENGINE_DIR is a folder that holds the engine's packages (resources/engine of
a build). Each engine runs in an interpreter of its own (engine_direct.py with
that folder first on its module path), loaded once, as the program's worker
is. Every run goes through the spoken sets of spoken_sets.py in a new order,
so each recording follows different ones from run to run; for each
recording the engines alternate which goes first, so both see the machine
alike. The time is the engine's own (decoding the file and recognising it),
measured in its process, as wall time and as processor time (the one a
loaded machine changes least). --sets names the sets to run (flite, human,
human-road; all by default).

Printed per set and engine: the word error rate over every answer, the time
per recording (wall and processor) as a median with n and min-max, the recordings whose words
changed from one run to the next (what came before them should not matter),
and with two engines the median of the per-recording time ratios (second /
first), after every run (so a run stopped early still leaves figures). The
load average is printed at the start, after every run and at the end.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import spoken_sets  # noqa: E402


def load():
    return " ".join("%.1f" % v for v in os.getloadavg()) + " on %d cores" % os.cpu_count()


class Engine:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        env = dict(os.environ, PYTHONPATH=self.folder)
        self.process = subprocess.Popen(
            [sys.executable, os.path.join(HERE, "engine_direct.py"), "base"], env=env, cwd=os.path.dirname(self.folder),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        ready = self.process.stdout.readline().strip()
        if ready != "READY":
            raise SystemExit("%s did not start: %r" % (self.folder, ready))

    def transcribe(self, path):
        self.process.stdin.write(path + "\n")
        self.process.stdin.flush()
        answer = json.loads(self.process.stdout.readline())
        return answer["seconds"], answer["cpu_seconds"], answer["text"]

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--sets", default="flite,human,human-road")
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    if len(args.engines) > 2:
        raise SystemExit("at most two engines to compare")

    folder = tempfile.mkdtemp(prefix="dorva-engine-bench-")
    wanted = args.sets.split(",")
    sets = {"flite": spoken_sets.flite_set(folder)} if "flite" in wanted else {}
    if "human" in wanted or "human-road" in wanted:
        sets.update({k: v for k, v in spoken_sets.human_sets(folder).items() if k in wanted})
    print("Load average at the start: %s" % load(), flush=True)
    engines = [Engine(f) for f in args.engines]
    # answers[engine][path] = [(seconds, text) per run]
    answers = [{} for _ in engines]
    recordings = [(name, path, reference) for name, items in sets.items() for path, reference in items]
    order = random.Random(25)
    turn = 0
    for run in range(args.runs):
        order.shuffle(recordings)
        for _, path, _ in recordings:
            turn += 1
            sides = list(range(len(engines)))
            if turn % 2:
                sides.reverse()
            for side in sides:
                answers[side].setdefault(path, []).append(engines[side].transcribe(path))
        print("run %d of %d done; load %s" % (run + 1, args.runs, load()), flush=True)
        # The figures so far after every run: a long run on a busy machine still leaves some.
        report(sets, engines, answers, run + 1)
    for engine in engines:
        engine.close()
    print("\nLoad average at the end: %s" % load())


def report(sets, engines, answers, runs):
    for name, items in sets.items():
        print("\n%s: %d recordings x %d runs" % (name, len(items), runs))
        for side, engine in enumerate(engines):
            errors = words = changed = 0
            times, cpu_times = [], []
            for path, reference in items:
                taken = answers[side][path]
                for seconds, cpu_seconds, text in taken:
                    errors += spoken_sets.word_errors(reference, text)
                    words += len(reference.split())
                    times.append(seconds * 1000)
                    cpu_times.append(cpu_seconds * 1000)
                changed += len({text for _, _, text in taken}) > 1
            print("  %s\n    word error %.1f %% (%d of %d words); words changed between runs on %d of %d recordings"
                  % (engine.folder, 100.0 * errors / words, errors, words, changed, len(items)))
            for label, values in (("wall", times), ("processor", cpu_times)):
                print("    %s time per recording: median %.0f ms (n=%d, %.0f-%.0f)"
                      % (label, statistics.median(values), len(values), min(values), max(values)))
        if len(engines) == 2:
            for label, index in (("wall", 0), ("processor", 1)):
                ratios = [b[index] / a[index] for path, _ in items for a, b in zip(answers[0][path], answers[1][path])]
                print("  second / first, %s time per recording: median %.2f (n=%d, %.2f-%.2f)"
                      % (label, statistics.median(ratios), len(ratios), min(ratios), max(ratios)))
    print("", flush=True)


if __name__ == "__main__":
    main()
