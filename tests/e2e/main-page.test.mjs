// The main page as the program serves it from its embedded assets: the page
// script makes its services in the real web engine and renders the root view.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, startApp } from './lib/app.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

test('the main page makes its services and renders its root view', async () => {
  const home = makeHome();
  const app = await startApp({ display: x.display, home });
  try {
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    await page.waitForFunction(() => !!document.querySelector('h1'), null, { timeout: 20000 });
    const seen = await page.evaluate(() => ({
      heading: document.querySelector('h1').textContent,
      triggers: JSON.parse(localStorage.getItem('dorvalint_triggers') ?? '[]').map((t) => t.keyword),
    }));
    assert.deepEqual(seen, { heading: 'Dorvalint', triggers: ['email', 'address', 'phone', 'signature'] });
  } finally {
    await app.stop();
    home.remove();
  }
});
