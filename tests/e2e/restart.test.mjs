// Restarts of the real program ("trigger_app_restart"): the process execs
// itself, and what the old run's children leave when they end (its web
// engine's processes) is reaped by the new run, so restarts pile up no zombies.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb } from './lib/xserver.mjs';
import { childrenOf, makeHome, startApp, waitFor } from './lib/app.mjs';

const RESTARTS = 5;

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

test(`${RESTARTS} restarts leave no zombie of ours`, async () => {
  const home = makeHome();
  const app = await startApp({ display: x.display, home });
  const runs = () => app.count('🚀 Dorvalint backend initializing...');
  try {
    await app.waitForLine('✅ System tray initialized');
    for (let restart = 1; restart <= RESTARTS; restart += 1) {
      await app.reconnect();
      const page = await app.page('/index.html');
      await page.evaluate(() => window.__DORVALINT_BRIDGE__.invoke('trigger_app_restart', {})).catch(() => {}); // never answered
      await waitFor(() => runs() === restart + 1, 30000, `run ${restart + 1}`);
    }
    assert.equal(app.proc.exitCode, null, 'the same process all along');
    await app.reconnect();
    await app.page('/index.html');
    // The last run's engine is up; what the earlier runs left has ended and is reaped.
    const zombies = () => childrenOf(app.proc.pid).filter((c) => c.state === 'Z');
    await waitFor(() => zombies().length === 0, 15000, 'no zombie children').catch(() => {
      assert.deepEqual(zombies(), [], 'zombie children of the program');
    });
  } finally {
    await app.stop();
    home.remove();
  }
});
