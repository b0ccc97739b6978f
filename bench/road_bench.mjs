// Run by hand: node bench/road_bench.mjs [--sessions N] [--dictations N] [--trace] [--threads]
//                                         [--main-window-hidden | --main-window-minimized]
//                                         [path/to/dorvalint [path/to/other/dorvalint ...]]
// The whole road of a 5 s utterance in the real program under Xvfb, from the
// release of the keys to the text in another X client's window. Each session
// is a fresh start of the program (a new home, the model preloaded as the
// page does) with N dictations (4 unless told): the first dictation of a
// session is reported apart from the warm ones after it. Each dictation is
// split by the page's marks and the program's own log lines into: the key's
// release reaching the back end (mostly starting xdotool, not the program),
// the event reaching the page, recorder stop, the page's preparation, the
// request reaching the back end, transcription, text pipeline and paste.
//
// The program's own share is the whole time less the speech worker's own time
// for that dictation's request: the worker notes when it read the request
// line and when its answer went out (bench/speech/worker_clock, loaded
// through PYTHONPATH; it changes nothing the worker reads or writes). Every
// moment is placed on that monotonic clock: the keys, the program's lines as
// they come, and the page's marks through the page's own monotonic clock. The
// wall clock is not used for a duration: a machine that brings it into line
// slews it (seen here 0.5 % fast, 6 ms on a dictation's worker time, and page
// marks off by as much against the program's lines). The program's CPU time
// (the main process and its web engine processes, not the worker) while the worker had
// the request is read from /proc, sampled every few ms and taken at the
// worker's two moments.
//
// Given several programs, their sessions alternate (A B C A B C ...) on the
// same display, so all see the machine alike, and the ratios of their medians
// to the first one's are printed. Each figure is a median with its n and min-max; the load average is
// printed per session. Last, for each program, the bridge's carriage of a 30 s
// recording, handed over as the page does.
// With --trace each dictation's program lines and page marks are printed with
// their time after the release (the page's console lines come through the
// debugging connection, late). With --main-window-hidden the main window is
// put away first, as a user who keeps it in the tray has it; with
// --main-window-minimized a window manager (openbox) is started and asked to
// minimize it, as a taskbar does. With --threads the
// program's CPU over the worker's time is also split by process and thread.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { cpus, loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const args = process.argv.slice(2);
const TRACE = args.includes('--trace');
const HIDDEN = args.includes('--main-window-hidden');
const MINIMIZED = args.includes('--main-window-minimized');
const THREADS = args.includes('--threads');
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? Number(args[at + 1]) : fallback;
};
const SESSIONS = option('--sessions', 3);
const DICTATIONS = option('--dictations', 4);
if (!(SESSIONS > 0) || !(DICTATIONS > 1)) throw new Error('--sessions needs at least 1 and --dictations at least 2');
const binaries = args.filter((a, i) => !a.startsWith('--') && !['--sessions', '--dictations'].includes(args[i - 1])).map((a) => resolve(a));

const ROOT = resolve(new URL('..', import.meta.url).pathname);
const { run, startDesktop, startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { mainWindowId } = await import('../tests/e2e/lib/page-ui.mjs');
const { makeHome, invoke, BINARY } = await import('../tests/e2e/lib/app.mjs');
const { dictate, startDictationSetup } = await import('../tests/e2e/lib/dictation.mjs');
const { monotonicMs, sleep, waitFor } = await import('../tests/e2e/lib/wait.mjs');
const { pageClockOffset } = await import('../tests/e2e/lib/page-clock.mjs');
const { cpuMs, isWorker, processTree, threadSnapshot } = await import('./lib/processes.mjs');
if (binaries.length === 0) binaries.push(BINARY);

const SENTENCE = 'we will meet at the office tomorrow morning and then drive to the station together';
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const stats = (xs) => {
  const good = xs.filter(Number.isFinite);
  if (good.length === 0) return 'n/a';
  return `${median(good).toFixed(1)} ms (n=${good.length}, ${Math.min(...good).toFixed(1)}-${Math.max(...good).toFixed(1)})`;
};
const load = () => `${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`;

// Samples the program's CPU time (without the worker) and the worker's, until
// stopped; with --threads also every thread of the processes there are then,
// every 50 ms (reading them all every 5 ms would cost the machine the program shares).
const THREAD_SAMPLE_MS = 50;
function sampleCpu(root) {
  const samples = [];
  const threadSamples = [];
  const pids = processTree(root);
  const program = pids.filter((pid) => !isWorker(pid));
  const workers = pids.filter(isWorker);
  let running = true;
  const loop = (async () => {
    let threadsAt = -Infinity;
    while (running) {
      const at = monotonicMs();
      samples.push({ at, program: cpuMs(program), worker: cpuMs(workers) });
      if (THREADS && at - threadsAt >= THREAD_SAMPLE_MS) {
        threadSamples.push({ at, threads: threadSnapshot(root) });
        threadsAt = at;
      }
      await sleep(5);
    }
  })();
  return async () => {
    running = false;
    await loop;
    return { samples, threadSamples };
  };
}

// Each thread's CPU from the last snapshot at or before `from` to the first at
// or after `to`, by "kind:thread name" (a thread that ended between them is
// missed), with the span those snapshots cover.
function threadUse(threadSamples, from, to) {
  const before = threadSamples.findLast((s) => s.at <= from);
  const after = threadSamples.find((s) => s.at >= to);
  if (!before || !after) return null;
  const used = new Map();
  for (const [key, t] of after.threads) {
    const ms = t.ms - (before.threads.get(key)?.ms ?? 0);
    if (ms > 0) used.set(`${t.kind}:${t.name}`, (used.get(`${t.kind}:${t.name}`) ?? 0) + ms);
  }
  const started = [...after.threads.values()].filter((t) => !before.threads.has(`${t.pid}/${t.pid}`));
  return { span: after.at - before.at, used, started: new Set(started.map((t) => `${t.kind} ${t.pid}`)) };
}
// The last sample at or before `at` and the first at or after it, interpolated.
function cpuAt(samples, at, key) {
  let before = samples[0];
  for (const s of samples) {
    if (s.at <= at) before = s;
    else {
      const span = s.at - before.at;
      return span > 0 ? before[key] + ((s[key] - before[key]) * (at - before.at)) / span : before[key];
    }
  }
  return before?.[key] ?? NaN;
}

// Keeps every recording the page makes, for the bridge measure.
const CAPTURE = () => {
  window.__benchRecordings = [];
  const start = MediaRecorder.prototype.start;
  MediaRecorder.prototype.start = function (...startArgs) {
    const chunks = [];
    this.addEventListener('dataavailable', (e) => chunks.push(e.data));
    this.addEventListener('stop', () => window.__benchRecordings.push(new Blob(chunks, { type: this.mimeType })));
    return start.apply(this, startArgs);
  };
};

// The worker's notes: "pid read_ns answered_ns" lines.
function workerNotes(file) {
  let text = '';
  try {
    text = readFileSync(file, 'utf8');
  } catch {
    return [];
  }
  return text.split('\n').filter(Boolean).map((line) => {
    const [, read, answered] = line.split(' ').map(Number);
    return { read: read / 1e6, answered: answered / 1e6 };
  });
}

async function session(x, binary, index) {
  const home = makeHome();
  const clockDir = mkdtempSync(join(tmpdir(), 'dorva-road-clock-'));
  const clockFile = join(clockDir, 'worker-clock');
  let setup;
  const rows = [];
  try {
    setup = await startDictationSetup(x, home, {
      binary,
      env: { PYTHONPATH: join(ROOT, 'bench/speech/worker_clock'), DORVA_BENCH_WORKER_CLOCK: clockFile },
    });
    const { page } = setup;
    await page.evaluate(CAPTURE);
    if (HIDDEN) await invoke(page, 'hide_main_window');
    if (MINIMIZED) {
      const id = await mainWindowId(x.display);
      await run('xdotool', ['windowminimize', id], x.display);
      await waitFor(async () => (await run('xprop', ['-id', id, 'WM_STATE'], x.display)).includes('Iconic'), 10000, 'the main window to be minimized');
    }
    const timeline = [];
    let rest = '';
    setup.app.proc.stdout.on('data', (chunk) => {
      const parts = (rest + chunk.toString()).split('\n');
      rest = parts.pop();
      for (const line of parts) timeline.push({ at: monotonicMs(), source: 'app ', line });
    });

    for (let d = 0; d < DICTATIONS; d++) {
      const notesBefore = workerNotes(clockFile).length;
      const stopSampling = sampleCpu(setup.app.proc.pid);
      const result = await dictate(setup, x, SENTENCE);
      // The worker writes its note once it waits for the next request, right after its answer.
      for (let i = 0; i < 200 && workerNotes(clockFile).length <= notesBefore; i++) await sleep(10);
      const { samples, threadSamples } = await stopSampling();
      if (!result.text.trim()) throw new Error(`${binary}, session ${index + 1}, dictation ${d + 1}: nothing arrived in the window`);
      const note = workerNotes(clockFile).slice(notesBefore).at(-1);
      const offset = await pageClockOffset(page);
      const pageMarks = await page.evaluate(() => {
        const marks = {};
        for (const m of performance.getEntriesByType('mark')) {
          if (m.name.startsWith('dorvalint:')) marks[m.name.slice(10)] = performance.timeOrigin + m.startTime;
        }
        return marks;
      });
      const at = Object.fromEntries(Object.entries(pageMarks).map(([name, t]) => [name, t + offset]));
      const released = result.releasedMono;
      const lineAt = (text) => timeline.find((e) => e.at >= released && e.line.includes(text))?.at ?? NaN;
      const backEndReleased = lineAt('state: Released');
      const requestArrived = lineAt('TRANSCRIPTION REQUEST');
      const arrived = released + result.arrivedMs;
      const worker = note ? note.answered - note.read : NaN;
      rows.push({
        first: d === 0,
        total: result.arrivedMs,
        own: result.arrivedMs - worker,
        ownFromBackEnd: arrived - backEndReleased - worker,
        worker,
        toBackEnd: backEndReleased - released,
        toPage: at['stop-event'] - backEndReleased,
        recorderStop: at['recorder-stopped'] - at['stop-event'],
        preparation: at['transcription-sent'] - at['recorder-stopped'],
        requestToBackEnd: requestArrived - at['transcription-sent'],
        transcriptionGlue: at['transcription-answered'] - at['transcription-sent'] - worker,
        textPipeline: at['paste-sent'] - at['transcription-answered'],
        paste: arrived - at['paste-sent'],
        programCpu: note ? cpuAt(samples, note.answered, 'program') - cpuAt(samples, note.read, 'program') : NaN,
        workerCpu: note ? cpuAt(samples, note.answered, 'worker') - cpuAt(samples, note.read, 'worker') : NaN,
        threads: THREADS && note ? threadUse(threadSamples, note.read, note.answered) : null,
      });
      console.log(`  ${binaries.length > 1 ? `${binary}: ` : ''}session ${index + 1}, dictation ${d + 1}: `
        + `${result.arrivedMs.toFixed(0)} ms, worker ${worker.toFixed(0)} ms, text pipeline ${rows.at(-1).textPipeline.toFixed(1)} ms, "${result.text}"`);
      if (TRACE) {
        const marks = Object.entries(at).map(([name, t]) => ({ at: t, source: 'mark', line: name }));
        const clock = note ? [{ at: note.read, source: 'work', line: 'request read' },
          { at: note.answered, source: 'work', line: 'answer out' }] : [];
        const seen = [...timeline, ...marks, ...clock].filter((e) => e.at >= released - 5 && e.at <= arrived + 50)
          .sort((a, b) => a.at - b.at);
        for (const e of seen) console.log(`  ${String(Math.round(e.at - released)).padStart(6)} ms ${e.source} ${e.line.slice(0, 110)}`);
      }
      timeline.length = 0;
    }
    let bridge30 = [];
    if (index === SESSIONS - 1) {
      const carrier = (await invoke(page, 'store_recording_audio_data', { audioData: [1] })).ok ? 'store_recording_audio_data' : 'is_recording';
      bridge30 = await page.evaluate(async ([command, runs]) => {
        const bytes = Uint8Array.from({ length: 30 * 16000 }, (_, i) => (i * 7919) & 255);
        const audioData = typeof (window.__DORVALINT_BRIDGE__.takeParcels ?? window.__DORVALINT_BRIDGE__.takeParcel) === 'function' ? bytes : Array.from(bytes);
        const times = [];
        for (let i = 0; i < runs; i++) {
          const started = performance.now();
          await window.__DORVALINT_BRIDGE__.invoke(command, { audioData }).catch(() => {});
          times.push(performance.now() - started);
        }
        return times;
      }, [carrier, 5]);
    }
    return { rows, bridge30, load: load() };
  } finally {
    await setup?.app.stop();
    setup?.editor.stop();
    home.remove();
    rmSync(clockDir, { recursive: true, force: true });
  }
}

const STEPS = [
  ['total', 'release to text'],
  ['own', "program's own share (less the worker's time)"],
  ['ownFromBackEnd', '  the same from the back end receiving the release'],
  ['worker', "worker's own time for the request"],
  ['toBackEnd', 'key up to back end (xdotool, X server)'],
  ['toPage', 'back end to page'],
  ['recorderStop', 'recorder stop'],
  ['preparation', 'page preparation'],
  ['requestToBackEnd', 'request to back end (part of the next)'],
  ['transcriptionGlue', "transcription less the worker's time"],
  ['textPipeline', 'text pipeline'],
  ['paste', 'paste'],
  ['programCpu', "program's CPU while the worker had the request"],
  ['workerCpu', "worker's CPU for the request"],
];

console.log(`Load average at the start: ${load()}`);
const x = await startXvfb({ width: 1920, height: 1080 });
if (MINIMIZED) await startDesktop(x, { tray: false });
const results = binaries.map(() => ({ rows: [], bridge30: [], loads: [] }));
try {
  for (let s = 0; s < SESSIONS; s++) {
    for (let b = 0; b < binaries.length; b++) {
      const one = await session(x, binaries[b], s);
      results[b].rows.push(...one.rows);
      results[b].bridge30.push(...one.bridge30);
      results[b].loads.push(one.load);
      console.log(`  ${binaries[b]}: session ${s + 1} done, load ${one.load}`);
    }
  }
} finally {
  await x.stop();
}

const pick = (rows, key) => rows.map((r) => r[key]);
for (let b = 0; b < binaries.length; b++) {
  const { rows, bridge30, loads } = results[b];
  const first = rows.filter((r) => r.first);
  const warm = rows.filter((r) => !r.first);
  console.log(`\n${binaries[b]}: ${SESSIONS} sessions of ${DICTATIONS} dictations; medians (n, min-max)`);
  console.log(`  ${''.padEnd(48)} ${'first dictation'.padEnd(34)} warm dictations`);
  for (const [key, label] of STEPS) {
    console.log(`  ${label.padEnd(48)} ${stats(pick(first, key)).padEnd(34)} ${stats(pick(warm, key))}`);
  }
  const cpuShare = warm.map((r) => (100 * r.programCpu) / r.worker).filter(Number.isFinite);
  if (cpuShare.length) {
    console.log(`  program's CPU while the worker had the request, warm: median ${median(cpuShare).toFixed(1)} % of one core`
      + ` (n=${cpuShare.length}, ${Math.min(...cpuShare).toFixed(1)}-${Math.max(...cpuShare).toFixed(1)})`);
  }
  console.log(`  text pipeline, first / warm: ${(median(pick(first, 'textPipeline')) / median(pick(warm, 'textPipeline'))).toFixed(2)}x; target <= 1.1x`);
  console.log(`  program's own share, warm: ${median(pick(warm, 'own')).toFixed(1)} ms; target <= 100 ms at low load`);
  if (bridge30.length) console.log(`  bridge, 30 s recording (${30 * 16000} bytes, as the page hands it over): ${stats(bridge30)}; target < 150 ms`);
  console.log(`  load average per session: ${loads.join('; ')}`);
  const spans = warm.map((r) => r.threads).filter(Boolean);
  if (spans.length) {
    const span = spans.reduce((sum, t) => sum + t.span, 0);
    const used = new Map();
    for (const t of spans) for (const [key, ms] of t.used) used.set(key, (used.get(key) ?? 0) + ms);
    const kinds = new Map();
    for (const [key, ms] of used) kinds.set(key.split(':')[0], (kinds.get(key.split(':')[0]) ?? 0) + ms);
    const share = (ms) => `${((100 * ms) / span).toFixed(1)} %`;
    console.log(`  by thread over the worker's time of ${spans.length} warm dictations (${span.toFixed(0)} ms between 50 ms snapshots):`);
    console.log(`    by process: ${[...kinds].sort((a, b) => b[1] - a[1]).map(([k, ms]) => `${k} ${share(ms)}`).join(', ')}`);
    console.log(`    threads: ${[...used].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([k, ms]) => `${k} ${share(ms)}`).join(', ')}`);
    const started = spans.map((t) => [...t.started].join(' + ')).filter(Boolean);
    if (started.length) console.log(`    processes started meanwhile: ${started.join('; ')}`);
  }
}
for (let b = 1; b < binaries.length; b++) {
  console.log(`\n${binaries[b]} / ${binaries[0]} (ratio of the medians, alternated sessions):`);
  for (const [key, label] of STEPS.slice(0, 4).concat(STEPS.filter(([k]) => k === 'textPipeline'))) {
    for (const [which, filter] of [['first', (r) => r.first], ['warm', (r) => !r.first]]) {
      const [a, c] = [results[0], results[b]].map((r) => median(pick(r.rows.filter(filter), key).filter(Number.isFinite)));
      console.log(`  ${label.trim().padEnd(48)} ${which.padEnd(6)} ${(c / a).toFixed(2)}x`);
    }
  }
}
console.log(`\nLoad average at the end: ${load()}`);
