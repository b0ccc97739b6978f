// Run by hand: node bench/flood_bench.mjs [path/to/dorvalint] [rounds]
// What a page's bursts cost the real program under Xvfb, in a fresh program for each round:
// - ten calls of 28 MB at once: the resident memory of the main process and
//   of the page's renderer at rest, at their peak, and 15 s later; how many
//   calls were refused;
// - 200 one-shot transcriptions at once: a window call ("plugin:window|is_visible",
//   answered on the GUI thread) made every 20 ms while they run, its median and
//   longest answer time; how long until all 200 were answered, how many ran.
// Targets: peak of the main process under 600 MB above rest and back within
// 120 MB; the longest window call under 100 ms.
import { readFileSync, readdirSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { resolve } from 'node:path';

const binary = resolve(process.argv[2] || new URL('../build/dorvalint', import.meta.url).pathname);
const ROUNDS = Number(process.argv[3] || 3);
process.env.DORVALINT_BINARY = binary; // the program the helpers below start
const { startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { withApp } = await import('../tests/e2e/lib/app.mjs');

const MB = 1024 * 1024;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const range = (xs) => `median ${median(xs).toFixed(0)} (${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}, n=${xs.length})`;
const sleep = (t) => new Promise((r) => setTimeout(r, t));

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(status.match(new RegExp(`${key}:\\s+(\\d+) kB`))[1]) * 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
}

// The renderers among the program's processes (its own process group): the
// web engine forks them from its zygote, whose command line they keep.
function renderers(pid) {
  const processes = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const [, parent, group] = stat.slice(stat.lastIndexOf(')') + 2).split(' ').map(Number);
      if (group !== pid) continue;
      const zygote = readFileSync(`/proc/${entry}/cmdline`, 'utf8').includes('--type=zygote');
      processes.set(Number(entry), { parent, zygote });
    } catch {
      // gone meanwhile
    }
  }
  return [...processes].filter(([, p]) => p.zygote && processes.get(p.parent)?.zygote).map(([id]) => id);
}
const renderersMemory = (pid) => new Map(renderers(pid).map((id) => [id, memory(id)]));
// Above each renderer's own rest: its largest peak, and the resident memory of all of them.
function renderersAbove(rest, now) {
  let peak = 0;
  let rss = 0;
  for (const [id, m] of now) {
    const before = rest.get(id) ?? { rss: 0 };
    peak = Math.max(peak, m.peak - before.rss);
    rss += m.rss - before.rss;
  }
  return { peak, rss };
}

const LARGE_CALLS = () => {
  const pad = 'x'.repeat(28 * 1024 * 1024);
  return Promise.all(
    Array.from({ length: 10 }, (_, i) =>
      window.__DORVALINT_BRIDGE__.invoke('is_recording', { pad: pad + i }).then(
        () => true,
        () => false,
      ),
    ),
  );
};

// Starts the flood and polls the window every 20 ms until all of it is
// answered; the page's own timer runs beside it, to tell a page that stalls
// from a program that does. The first window call is made right behind the
// flood's calls and waits for them to come over: it is told apart.
const FLOOD = async () => {
  const bridge = window.__DORVALINT_BRIDGE__;
  const audioData = new Uint8Array(2000).map((_, i) => i % 251);
  const started = performance.now();
  let answered = 0;
  let ran = 0;
  let last = performance.now();
  let pageGap = 0;
  const ticks = setInterval(() => {
    const now = performance.now();
    pageGap = Math.max(pageGap, now - last);
    last = now;
  }, 10);
  for (let i = 0; i < 200; i++) {
    bridge.invoke('transcribe_audio_direct', { audioData, modelName: 'base', language: 'en' }).then(
      () => {
        answered++;
        ran++;
      },
      () => answered++,
    );
  }
  const windowCalls = [];
  while (answered < 200) {
    const t = performance.now();
    await bridge.invoke('plugin:window|is_visible', {});
    windowCalls.push(performance.now() - t);
    await new Promise((r) => setTimeout(r, 20));
  }
  clearInterval(ticks);
  return { first: windowCalls[0], windowCalls: windowCalls.slice(1), ran, allAnswered: performance.now() - started, pageGap };
};

const x = await startXvfb({ width: 1280, height: 800 });
const large = { restPeak: [], mainPeak: [], mainAfter: [], rendererPeak: [], rendererAfter: [], refused: [] };
const flood = { first: [], median: [], longest: [], all: [], ran: [], pageGap: [] };
try {
  for (let round = 0; round < ROUNDS; round++) {
    await withApp({ display: x.display, env: {} }, async (app, page) => {
      await sleep(2000);
      const pid = app.proc.pid;
      const main = memory(pid);
      const renderer = renderersMemory(pid);
      large.restPeak.push((main.peak - main.rss) / MB);
      const answers = await page.evaluate(LARGE_CALLS);
      large.refused.push(answers.filter((ok) => !ok).length);
      large.mainPeak.push((memory(pid).peak - main.rss) / MB);
      large.rendererPeak.push(renderersAbove(renderer, renderersMemory(pid)).peak / MB);
      await sleep(15000);
      large.mainAfter.push((memory(pid).rss - main.rss) / MB);
      large.rendererAfter.push(renderersAbove(renderer, renderersMemory(pid)).rss / MB);
    });
    await withApp({ display: x.display, env: {} }, async (app, page) => {
      await sleep(2000);
      const run = await page.evaluate(FLOOD);
      flood.first.push(run.first);
      flood.pageGap.push(run.pageGap);
      flood.median.push(median(run.windowCalls));
      flood.longest.push(Math.max(...run.windowCalls));
      flood.all.push(run.allAnswered);
      flood.ran.push(run.ran);
    });
  }
  console.log(`${binary}, ${ROUNDS} rounds:`);
  console.log('ten calls of 28 MB at once (MB above rest):');
  console.log(`  main process: peak ${range(large.mainPeak)} (its peak before them: ${range(large.restPeak)}), 15 s later ${range(large.mainAfter)}`);
  console.log(`  renderers: peak ${range(large.rendererPeak)}, 15 s later ${range(large.rendererAfter)}`);
  console.log(`  refused: ${range(large.refused)}`);
  console.log('200 one-shot transcriptions at once:');
  console.log(`  the window call right behind the flood's calls (ms): ${range(flood.first)}`);
  console.log(`  the window calls after it (ms): median ${range(flood.median)}, longest ${range(flood.longest)}; target < 100 ms`);
  console.log(`  the page's own 10 ms timer, longest gap (ms): ${range(flood.pageGap)}`);
  console.log(`  all answered after (ms): ${range(flood.all)}; ran: ${range(flood.ran)}`);
  console.log(`Load average: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`);
} finally {
  await x.stop();
}
