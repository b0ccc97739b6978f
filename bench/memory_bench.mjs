// Run by hand: node bench/memory_bench.mjs [--dictations N] [--burst N] [path/to/dorvalint]
// What the program keeps over a day: a fresh start under Xvfb (a new home, the
// fake microphone, the model preloaded), then N dictations (300 unless told)
// of a short sentence into another X client's window, as a user makes them:
// the microphone plays the sentence over and over, and the page's streams stay
// as they are (with --new-streams each dictation opens them anew, as the
// end-to-end tests' dictations do for a sentence of their own), the resident memory of
// each of its processes read from /proc after each one (the main process, the
// main page's renderer, every other web engine process together, the speech
// worker), and the main page's JavaScript heap. Reported per process: at rest
// after 10 warm-up dictations, at the end, and the growth per dictation as the
// slope of a least-squares line over all of them and over the last half
// alone (a leak still rising there is not a cache filling up). Then a burst
// of hostile calls from the page (`--burst` of them, 5000 unless told: every
// command name the program knows and some it does not, with arguments of
// 1 KB to 200 KB of text, numbers and nesting, `--concurrent` at a time, 64 unless told), and the main
// process's memory before, right after and 5 s and 20 s after it. The load
// average is printed with every figure.
import { cpus, loadavg } from 'node:os';

const { benchArgs } = await import('./lib/args.mjs');
const { option, flag, programs: binaries } = benchArgs(process.argv.slice(2), ['--dictations', '--burst', '--concurrent']);
const DICTATIONS = option('--dictations', 300);
const BURST = option('--burst', 5000);
const CONCURRENT = option('--concurrent', 64);
const WARM_UP = Math.min(10, Math.floor(DICTATIONS / 2));
const NEW_STREAMS = flag('--new-streams');

const { startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { makeHome, BINARY } = await import('../tests/e2e/lib/app.mjs');
const { dictate, microphoneFlags, operationOpen, startDictationSetup } = await import('../tests/e2e/lib/dictation.mjs');
const { spokenWav } = await import('../tests/e2e/lib/spoken-wav.mjs');
const { run } = await import('../tests/e2e/lib/xserver.mjs');
const { sleep, waitFor } = await import('../tests/e2e/lib/wait.mjs');
const { processKind, processTree, rssKiB } = await import('./lib/processes.mjs');
const binary = binaries[0] ?? BINARY;

const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(1))
    .join(' ')} on ${cpus().length} cores`;
const MiB = (kib) => kib / 1024;

// The resident memory of each process of the program, in KiB, by role. The
// main page's renderer is the one that runs from the start to the end; the
// popups' renderers come and go with them.
function memory(root, pageRenderer) {
  const out = { main: 0, 'page renderer': 0, 'other web engine': 0, worker: 0 };
  for (const pid of processTree(root)) {
    const kind = processKind(pid, root);
    const rss = rssKiB(pid);
    if (!Number.isFinite(rss)) continue;
    if (kind === 'main') out.main += rss;
    else if (kind === 'worker') out.worker += rss;
    else if (pid === pageRenderer) out['page renderer'] += rss;
    else out['other web engine'] += rss;
  }
  return out;
}

// A dictation on the streams the page holds: the keys held while the looping
// sentence plays at least once, released, and the text waited for.
async function dictateOnOpenStreams(setup, x) {
  const { editor, page } = setup;
  editor.clear();
  editor.focus();
  await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
  await sleep(2500);
  await run('xdotool', ['keyup', 'v'], x.display);
  await run('xdotool', ['keyup', 'alt', 'ctrl'], x.display);
  const text = await editor.waitForText((t) => t.trim().length > 0, 25000).catch(() => '');
  await waitFor(async () => (await operationOpen(page)) === false, 10000, 'the operation closed').catch(() => {});
  await sleep(300);
  return { text };
}

// Least squares: MiB per dictation.
function slope(points) {
  const n = points.length;
  if (n < 2) return NaN;
  const mx = points.reduce((a, [x]) => a + x, 0) / n;
  const my = points.reduce((a, [, y]) => a + y, 0) / n;
  let num = 0;
  let den = 0;
  for (const [x, y] of points) {
    num += (x - mx) * (y - my);
    den += (x - mx) ** 2;
  }
  return num / den;
}

// The renderer of the main page: the oldest renderer, started with the page
// (the popups' come later and go with them).
function pageRendererPid(root) {
  const renderers = processTree(root).filter((pid) => processKind(pid, root) === 'renderer');
  return renderers.sort((a, b) => a - b)[0];
}

// The page's burst of hostile calls; answers how many were answered and refused.
const HOSTILE_BURST = async ([count, names, CONCURRENT]) => {
  const bridge = window.__DORVALINT_BRIDGE__;
  let seed = 12345;
  const random = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff;
  const text = (n) => 'ßx"\\\u{1F600}a'.repeat(Math.ceil(n / 6)).slice(0, n);
  const nested = (depth) => (depth === 0 ? random() * 1e9 : { a: [nested(depth - 1), text(8)], b: nested(depth - 1) });
  const argumentsOf = () => {
    const size = Math.floor(1000 + random() * 200000);
    switch (Math.floor(random() * 4)) {
      case 0:
        return { text: text(size) };
      case 1:
        return { audioData: Array.from({ length: Math.floor(size / 4) }, (_, i) => i & 255) };
      case 2:
        return { tree: nested(10), pad: text(size / 2) };
      default:
        return { list: Array.from({ length: Math.floor(size / 20) }, (_, i) => ({ i, s: text(10) })) };
    }
  };
  const commands = [...names, 'no_such_command', '__proto__', 'constructor', ''];
  let answered = 0;
  let refused = 0;
  let next = 0;
  const worker = async () => {
    while (next < count) {
      next++;
      const command = commands[Math.floor(random() * commands.length)];
      await bridge.invoke(command, argumentsOf()).then(
        () => answered++,
        () => refused++,
      );
    }
  };
  await Promise.all(Array.from({ length: CONCURRENT }, worker));
  return { answered, refused };
};

// Commands that would act on the desktop, the worker or the program's life are left out.
const HARMLESS = [
  'is_recording',
  'check_recording_state',
  'get_recording_state',
  'get_current_hotkey',
  'is_hotkey_registered',
  'is_restart_pending',
  'get_auto_restart_enabled',
  'store_recording_audio_data',
];

console.log(`${DICTATIONS} dictations, a burst of ${BURST} calls; at the start: ${load()}`);
const x = await startXvfb({ width: 1920, height: 1080 });
const home = makeHome();
let setup;
try {
  // The sentence and a little silence, played in a loop: a recording of 2.5 s hears it whole.
  const loop = spokenWav(`${home.home}/loop.wav`, 'hello world', { silenceBefore: 0.2, silenceAfter: 0.3 });
  const env = NEW_STREAMS ? {} : { QTWEBENGINE_CHROMIUM_FLAGS: microphoneFlags(loop.file).replace('%noloop', '') };
  setup = await startDictationSetup(x, home, { binary, env });
  const root = setup.app.proc.pid;
  const renderer = pageRendererPid(root);
  const heap = () => setup.page.evaluate(() => performance.memory?.usedJSHeapSize ?? NaN);
  const rows = [];
  for (let d = 1; d <= DICTATIONS; d++) {
    const { text } = NEW_STREAMS ? await dictate(setup, x, 'hello world') : await dictateOnOpenStreams(setup, x);
    if (!text.trim()) console.log(`  dictation ${d}: nothing arrived`);
    // Console lines the bench keeps are its own; the page's are not kept past each dictation.
    setup.consoleLines.length = 0;
    const row = { d, ...memory(root, renderer), heap: (await heap()) / 1024 };
    rows.push(row);
    if (d % 25 === 0 || d === WARM_UP) {
      console.log(
        `  after ${d}: ${Object.entries(row)
          .filter(([k]) => k !== 'd')
          .map(([k, v]) => `${k} ${MiB(v).toFixed(1)} MiB`)
          .join(', ')} (${load()})`,
      );
    }
  }
  const keys = Object.keys(rows[0]).filter((k) => k !== 'd');
  const rest = rows[WARM_UP - 1];
  const last = rows.at(-1);
  console.log(`\n${binary}: memory over ${DICTATIONS} dictations (at rest = after ${WARM_UP})`);
  for (const key of keys) {
    const points = rows.slice(WARM_UP - 1).map((r) => [r.d, MiB(r[key])]);
    const lateHalf = points.slice(Math.floor(points.length / 2));
    console.log(
      `  ${key.padEnd(18)} at rest ${MiB(rest[key]).toFixed(1)} MiB, at the end ${MiB(last[key]).toFixed(1)} MiB, ` +
        `${slope(points).toFixed(3)} MiB per dictation (${slope(lateHalf).toFixed(3)} over the last half); target <= 0.05`,
    );
  }

  if (BURST > 0) {
    const main = () => MiB(memory(root, renderer).main);
    await sleep(5000);
    const before = main();
    const outcome = await setup.page.evaluate(HOSTILE_BURST, [BURST, HARMLESS, CONCURRENT]);
    const right = main();
    await sleep(5000);
    const after5 = main();
    await sleep(15000);
    const after20 = main();
    console.log(
      `\nburst of ${BURST} hostile calls (${outcome.answered} answered, ${outcome.refused} refused): main process ` +
        `${before.toFixed(1)} MiB before, ${right.toFixed(1)} right after, ${after5.toFixed(1)} 5 s after, ${after20.toFixed(1)} 20 s after ` +
        `(${((100 * (after20 - before)) / before).toFixed(1)} % over its rest; target <= 10 %) (${load()})`,
    );
  }
} finally {
  await setup?.app.stop();
  setup?.editor.stop();
  home.remove();
  await x.stop();
}
console.log(`At the end: ${load()}`);
