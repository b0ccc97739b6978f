// Run by hand: node bench/idle_bench.mjs [--seconds N] [--settle N] [--rounds N] [--no-microphone]
//                                         [path/to/dorvalint [path/to/other/dorvalint ...]]
// What the program costs while it waits: a fresh start under Xvfb (a new home,
// the fake microphone, the model preloaded as the page does) left alone, its
// CPU time read from /proc over N seconds (60 unless told) for every process
// of the program (the main one, the web engine's, the speech worker), before
// the first dictation and again after one. Each phase starts `--settle`
// seconds (10 unless told) after what came before, so the start's and the
// dictation's own work is done. Reported per process kind as a share of one
// core, with the busiest threads by name. Given several programs, their rounds
// alternate (A B A B ...) so all see the machine alike. The load average is
// printed with every figure.
import { cpus, loadavg } from 'node:os';

const { benchArgs, median } = await import('./lib/args.mjs');
const { option, flag, programs: binaries } = benchArgs(process.argv.slice(2), ['--seconds', '--settle', '--rounds']);
const SECONDS = option('--seconds', 60);
const SETTLE = option('--settle', 10);
const ROUNDS = option('--rounds', 1);
const NO_MICROPHONE = flag('--no-microphone');

const { startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { makeHome, invoke, startApp, pageSetUp, BINARY } = await import('../tests/e2e/lib/app.mjs');
const { dictate, startDictationSetup } = await import('../tests/e2e/lib/dictation.mjs');
const { sleep } = await import('../tests/e2e/lib/wait.mjs');
const { threadSnapshot: snapshot } = await import('./lib/processes.mjs');
if (binaries.length === 0) binaries.push(BINARY);

const load = () =>
  `load ${loadavg()
    .map((l) => l.toFixed(1))
    .join(' ')} on ${cpus().length} cores`;

// CPU used over the window, as a share of one core, per process kind and per thread.
async function measure(root) {
  const before = snapshot(root);
  const started = performance.now();
  await sleep(SECONDS * 1000);
  const after = snapshot(root);
  const elapsed = performance.now() - started;
  const kinds = new Map();
  const threads = [];
  for (const [key, t] of after) {
    const used = t.ms - (before.get(key)?.ms ?? 0);
    kinds.set(t.kind, (kinds.get(t.kind) ?? 0) + used);
    if (used > 0) threads.push({ ...t, used });
  }
  const share = (ms) => (100 * ms) / elapsed;
  const total = [...kinds.values()].reduce((a, b) => a + b, 0);
  return {
    total: share(total),
    kinds: [...kinds].sort((a, b) => b[1] - a[1]).map(([kind, ms]) => `${kind} ${share(ms).toFixed(2)} %`),
    threads: threads
      .sort((a, b) => b.used - a.used)
      .slice(0, 6)
      .map((t) => `${t.kind}:${t.name} ${share(t.used).toFixed(2)} %`),
    load: load(),
  };
}

async function plainSetup(x, home, binary) {
  const app = await startApp({ display: x.display, home, binary });
  await app.connect();
  const page = await app.page('/index.html');
  await pageSetUp(page);
  await invoke(page, 'preload_whisper_model', { modelName: 'base' });
  return { app, page, editor: { stop() {} } };
}

async function round(x, binary) {
  const home = makeHome();
  let setup;
  try {
    setup = NO_MICROPHONE ? await plainSetup(x, home, binary) : await startDictationSetup(x, home, { binary });
    const root = setup.app.proc.pid;
    await sleep(SETTLE * 1000);
    const phases = { 'before the first dictation': await measure(root) };
    if (!NO_MICROPHONE) {
      const { text } = await dictate(setup, x, 'we will meet at the office tomorrow morning');
      if (!text.trim()) throw new Error(`${binary}: the dictation brought no text`);
      await sleep(SETTLE * 1000);
      phases['after one dictation'] = await measure(root);
    }
    return phases;
  } finally {
    await setup?.app.stop();
    setup?.editor.stop();
    home.remove();
  }
}

console.log(`${SECONDS} s per phase, ${SETTLE} s settling; at the start: ${load()}`);
const x = await startXvfb({ width: 1920, height: 1080 });
const results = binaries.map(() => []);
try {
  for (let r = 0; r < ROUNDS; r++) {
    for (let b = 0; b < binaries.length; b++) {
      const phases = await round(x, binaries[b]);
      results[b].push(phases);
      for (const [phase, m] of Object.entries(phases)) {
        console.log(`${binaries[b]}, round ${r + 1}, ${phase}: ${m.total.toFixed(2)} % of a core (${m.load})`);
        console.log(`  by process: ${m.kinds.join(', ')}`);
        console.log(`  busiest threads: ${m.threads.join(', ')}`);
      }
    }
  }
} finally {
  await x.stop();
}

console.log('\nWhole program, % of one core: median (n, min-max)');
for (let b = 0; b < binaries.length; b++) {
  for (const phase of Object.keys(results[b][0])) {
    const totals = results[b].map((p) => p[phase].total);
    console.log(
      `  ${binaries[b]}, ${phase}: ${median(totals).toFixed(2)} % (n=${totals.length}, ${Math.min(...totals).toFixed(2)}-${Math.max(...totals).toFixed(2)})`,
    );
  }
}
console.log(`At the end: ${load()}`);
