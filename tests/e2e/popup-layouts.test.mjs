// The recording indicator in the real program on three XRandR monitors whose
// primary is not at the top of the layout: every pill sits near the bottom
// centre of its own monitor.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { BINARY, makeHome, startApp, invoke, pageSetUp, waitFor } from './lib/app.mjs';
import { popupsPainted, shownPopups as shownPopupsOn } from './lib/popup-pages.mjs';
import { sleep } from './lib/wait.mjs';

const SCREENSHOTS = process.env.DORVALINT_SCREENSHOTS || join(dirname(BINARY), 'e2e-screenshots');
// The primary monitor below another one, a third to its right.
const MONITORS = [
  { name: '*PRIMARY', x: 0, y: 1080, output: 'screen' },
  { name: 'TOP', x: 0, y: 0, output: 'none' },
  { name: 'RIGHT', x: 1920, y: 1080, output: 'none' },
];

let x;
before(async () => {
  x = await startXvfb({ width: 3840, height: 2160 });
  for (const m of MONITORS) await run('xrandr', ['--setmonitor', m.name, `1920/508x1080/286+${m.x}+${m.y}`, m.output], x.display);
});
after(async () => {
  await x?.stop();
});

const shownPopups = () => shownPopupsOn(x.display);

const inside = (p, m) => p.x >= m.x && p.x + p.width <= m.x + 1920 && p.y >= m.y && p.y + p.height <= m.y + 1080;

test('with the primary monitor below another, each of three monitors shows its own pill at its bottom centre', async () => {
  const home = makeHome();
  const app = await startApp({
    display: x.display,
    home,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream' },
  });
  try {
    await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
    await app.connect();
    const page = await app.page('/index.html');
    await pageSetUp(page);
    await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
    const pressed = Date.now();
    try {
      await app.waitForLine('🎯 Creating popups on 3 monitors', 10000);
      const popups = await waitFor(
        async () => {
          const shown = await shownPopups();
          return shown.length === 3 && shown;
        },
        10000,
        'three shown popups',
      );
      // The primary (monitor 0) 85 % down its own height, the others 112 pixels above their bottom.
      const places = popups.map((p) => ({ x: p.x, y: p.y })).sort((a, b) => a.x - b.x || a.y - b.y);
      assert.deepEqual(places, [
        { x: 915, y: 968 },
        { x: 915, y: 1998 },
        { x: 2835, y: 2048 },
      ]);
      for (const m of MONITORS) {
        assert.equal(popups.filter((p) => inside(p, m)).length, 1, `one pill on ${m.name}: ${JSON.stringify(popups)}`);
      }
      mkdirSync(SCREENSHOTS, { recursive: true });
      await popupsPainted(app, 3); // the counters have started drawing, for the pictures
      await run('import', ['-window', 'root', join(SCREENSHOTS, 'popups-on-three-monitors.png')], x.display);
      for (const p of popups) {
        const m = MONITORS.find((candidate) => inside(p, candidate));
        await run('import', ['-window', p.id, join(SCREENSHOTS, `popup-on-${m.name.replace('*', '').toLowerCase()}.png`)], x.display);
      }
      await sleep(Math.max(0, 1300 - (Date.now() - pressed))); // a release within a second of the press is ignored
    } finally {
      await run('xdotool', ['keyup', 'ctrl+alt+v'], x.display);
    }
    assert.deepEqual(await invoke(page, 'hide_recording_popup_v2_debug'), { ok: true, value: null });
    await waitFor(async () => (await shownPopups()).length === 0, 10000, 'the popups to go');
  } finally {
    await app.stop();
    home.remove();
  }
});
