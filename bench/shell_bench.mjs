// Run by hand: node bench/shell_bench.mjs [path/to/dorvalint]
// Prints the cold start to main page loaded and tray ready (median of 5), the
// peak resident memory of the program's main process, and the round trip of a
// trivial command from the page through the bridge and back (median of 1000).
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { startXvfb } from '../tests/e2e/lib/xserver.mjs';

if (process.argv[2]) process.env.DORVALINT_BINARY = resolve(process.argv[2]);
const { makeHome, startApp } = await import('../tests/e2e/lib/app.mjs');
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const peakKiB = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

const x = await startXvfb();
const starts = [];
let peak = 0;
let roundTrips = [];
try {
  for (let run = 0; run < 5; run++) {
    const home = makeHome();
    const began = Date.now();
    const app = await startApp({ display: x.display, home });
    await app.waitForLine('✅ System tray initialized', 60000);
    const trayReady = Date.now();
    await app.connect();
    const page = await app.page('/index.html', 60000);
    await page.waitForFunction(() => document.readyState === 'complete' && performance.getEntriesByType('navigation')[0]?.loadEventEnd > 0);
    // When the page finished loading, by its own clock (the debugger connection comes later).
    const pageLoaded = await page.evaluate(() => performance.timeOrigin + performance.getEntriesByType('navigation')[0].loadEventEnd);
    starts.push(Math.max(trayReady, pageLoaded) - began);
    if (run === 4) {
      roundTrips = await page.evaluate(async () => {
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
      peak = peakKiB(app.proc.pid);
    }
    await app.stop();
    home.remove();
  }
} finally {
  await x.stop();
}
console.log(`cold start to page loaded and tray ready: median ${median(starts).toFixed(0)} ms (runs: ${starts.map((s) => s.toFixed(0)).join(', ')})`);
console.log(`peak resident memory of the main process: ${(peak / 1024).toFixed(1)} MiB`);
console.log(`command round trip through the bridge: median ${median(roundTrips).toFixed(3)} ms over ${roundTrips.length} calls`);
