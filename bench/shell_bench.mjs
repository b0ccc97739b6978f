// Run by hand: node bench/shell_bench.mjs [--runs N] [path/to/dorvalint [path/to/other/dorvalint]]
// Cold starts (a fresh home each, under Xvfb) of the program, reported apart:
// when the tray is ready (its log line), when the main page has loaded (by the
// page's own clock), both together, and when the program is ready to dictate
// (that, and the speech worker the page starts at its load ready and warmed
// up: the back end's line after the warm-up request), each as a median over N runs, with the
// steps in between: the back end's set-up starting, the page's navigation
// starting, its first byte, its document parsed and its script run. Then the
// peak resident memory of the main process and the round trip of a trivial
// command from the page through the bridge and back (median of 1000).
// Given two programs, their starts alternate and a ratio of the medians is
// printed, so both see the same machine. Every time is on the monotonic clock,
// the page's moments placed on it through the page's own (page-clock.mjs).
import { readFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { resolve } from 'node:path';
import { startXvfb } from '../tests/e2e/lib/xserver.mjs';

const args = process.argv.slice(2);
let runs = 15;
const binaries = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--runs') runs = Number(args[++i]);
  else binaries.push(resolve(args[i]));
}
if (!(runs > 0)) throw new Error('--runs needs a positive number');
if (binaries.length > 2) throw new Error('at most two programs to compare');

const { makeHome, startApp, BINARY } = await import('../tests/e2e/lib/app.mjs');
const { monotonicMs } = await import('../tests/e2e/lib/wait.mjs');
const { pageClockOffset } = await import('../tests/e2e/lib/page-clock.mjs');
if (binaries.length === 0) binaries.push(BINARY);

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};
const peakKiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

// One cold start; every time is in ms from the moment the program was started.
async function coldStart(display, binary, measureBridge) {
  const home = makeHome();
  const began = monotonicMs();
  const app = await startApp({ display, home, binary });
  try {
    const setupStart = app.waitForLine('🚀 Dorvalint backend initializing', 60000).then(() => monotonicMs() - began, () => NaN);
    const warmed = app.waitForLine('model successfully pre-loaded and warmed up', 120000).then(() => monotonicMs() - began, () => NaN);
    await app.waitForLine('✅ System tray initialized', 60000);
    const tray = monotonicMs() - began;
    await app.connect();
    const page = await app.page('/index.html', 60000);
    await page.waitForFunction(() => document.readyState === 'complete' && performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0);
    // By the page's own clock: the debugger connection comes later.
    const timing = await page.evaluate(() => {
      const n = performance.getEntriesByType('navigation')[0];
      return {
        origin: performance.timeOrigin,
        firstByte: n.responseStart,
        parsed: n.domInteractive,
        scriptRun: n.domContentLoadedEventEnd,
        loaded: n.loadEventEnd,
      };
    });
    const pageOffset = await pageClockOffset(page);
    const at = (offset) => timing.origin + offset + pageOffset - began;
    const result = {
      setup: await setupStart,
      tray,
      navigation: at(0),
      firstByte: at(timing.firstByte),
      parsed: at(timing.parsed),
      scriptRun: at(timing.scriptRun),
      page: at(timing.loaded),
    };
    result.both = Math.max(result.tray, result.page);
    result.ready = Math.max(result.both, await warmed);
    if (measureBridge) {
      result.roundTrips = await page.evaluate(async () => {
        const bridge = window.__DORVALINT_BRIDGE__;
        await bridge.invoke('get_current_hotkey', {});
        const times = [];
        for (let i = 0; i < 1000; i++) {
          const t = performance.now();
          await bridge.invoke('get_current_hotkey', {});
          times.push(performance.now() - t);
        }
        return times;
      });
      result.peakKiB = peakKiB(app.proc.pid);
    }
    return result;
  } finally {
    await app.stop();
    home.remove();
  }
}

const steps = [
  ['setup', 'back-end set-up starts'],
  ['tray', 'tray ready'],
  ['navigation', 'page navigation starts'],
  ['firstByte', "page's first byte"],
  ['parsed', 'page parsed'],
  ['scriptRun', "page's script run"],
  ['page', 'page loaded'],
  ['both', 'page loaded and tray ready'],
  ['ready', 'ready to dictate (worker warmed)'],
];

const load = () => `${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`;
console.log(`Load average at the start: ${load()}`);
const x = await startXvfb();
const results = binaries.map(() => []);
try {
  for (let run = 0; run < runs; run++) {
    for (let b = 0; b < binaries.length; b++) {
      results[b].push(await coldStart(x.display, binaries[b], run === runs - 1));
    }
  }
} finally {
  await x.stop();
}

for (let b = 0; b < binaries.length; b++) {
  const all = results[b];
  console.log(`${binaries[b]}: cold start, median of ${all.length} runs (ms from the program's start)`);
  for (const [key, label] of steps) {
    const values = all.map((r) => r[key]);
    console.log(`  ${label.padEnd(28)} ${median(values).toFixed(0).padStart(5)}  (${Math.min(...values).toFixed(0)}–${Math.max(...values).toFixed(0)})`);
  }
  console.log(`  runs, page loaded and tray ready: ${all.map((r) => r.both.toFixed(0)).join(', ')}`);
  const last = all[all.length - 1];
  console.log(`  peak resident memory of the main process: ${(last.peakKiB / 1024).toFixed(1)} MiB`);
  console.log(`  command round trip through the bridge: median ${median(last.roundTrips).toFixed(3)} ms over ${last.roundTrips.length} calls`);
}
if (binaries.length === 2) {
  for (const key of ['tray', 'page', 'both', 'ready']) {
    const ratio = median(results[1].map((r) => r[key])) / median(results[0].map((r) => r[key]));
    console.log(`second / first, ${steps.find(([k]) => k === key)[1]}: ${ratio.toFixed(2)}× (medians, alternated runs, n=${runs} each)`);
  }
}
console.log(`Load average at the end: ${load()}`);
