// The main window on screens of laptop and desktop sizes under openbox: it
// opens at its 1200 x 800 where that fits with its frame, else at the
// screen's available area (a bottom panel left out) with its page scrolling
// to the last control; shown again, it is kept inside the monitor it is on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { makeHome, startApp, invoke, pageSetUp, waitFor } from './lib/app.mjs';
import { SCREENSHOTS } from './lib/page-ui.mjs';

const TITLE = '^Dorvalint - Smart Voice to Action$';
const PANEL = 30;

// The window's frame as the user sees it: its inside and the frame the window manager put round it.
async function frameOf(display, id) {
  const info = await run('xwininfo', ['-id', id], display);
  const number = (label) => Number(info.match(new RegExp(`${label}: +(-?\\d+)`))[1]);
  const extents = (await run('xprop', ['-id', id, '_NET_FRAME_EXTENTS'], display)).match(/= (\d+), (\d+), (\d+), (\d+)/);
  if (!extents) return null;
  const [left, right, top, bottom] = extents.slice(1).map(Number);
  const inner = { x: number('Absolute upper-left X'), y: number('Absolute upper-left Y'), width: number('Width'), height: number('Height') };
  return { inner, x: inner.x - left, y: inner.y - top, width: inner.width + left + right, height: inner.height + top + bottom };
}

const inside = (f, area) => f.x >= area.x && f.y >= area.y && f.x + f.width <= area.x + area.width && f.y + f.height <= area.y + area.height;

const cases = [
  // The common laptop sizes: 1200 x 800 and a title bar do not fit.
  { width: 1280, height: 800, fits: false },
  { width: 1366, height: 768, fits: false, panel: true },
  { width: 1920, height: 1080, fits: true },
];

async function startOnOpenbox(screen, monitors = []) {
  const x = await startXvfb(screen);
  for (const m of monitors) await run('xrandr', ['--setmonitor', ...m], x.display);
  x.startClient('openbox');
  await waitFor(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], x.display).catch(() => '')).includes('window id'), 10000, 'openbox');
  return x;
}

async function startWithMainWindow(x, home) {
  const app = await startApp({
    display: x.display,
    home,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream' },
  });
  await app.connect();
  const page = await app.page('/index.html');
  await pageSetUp(page);
  const id = (await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', TITLE], x.display)).trim().split('\n')[0];
  return { app, page, id };
}

// Waits until the window's frame is placed as wanted; the last frame seen goes into the failure.
async function waitForFrame(x, id, placed, what) {
  let frame;
  await waitFor(async () => placed((frame = await frameOf(x.display, id))), 10000, what).catch((e) => {
    throw new Error(`${e.message}: ${JSON.stringify(frame)}`);
  });
}

async function shoot(x, page, name) {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  mkdirSync(SCREENSHOTS, { recursive: true });
  await run('import', ['-window', 'root', join(SCREENSHOTS, `${name}.png`)], x.display);
}

for (const c of cases) {
  test(
    `on a ${c.width}x${c.height} screen${c.panel ? ' with a bottom panel' : ''} the main window ${c.fits ? 'keeps its 1200x800' : 'fits the screen and its page scrolls'}`,
    { timeout: 120000 },
    async () => {
      const x = await startOnOpenbox({ width: c.width, height: c.height });
      const area = { x: 0, y: 0, width: c.width, height: c.height - (c.panel ? PANEL : 0) };
      if (c.panel) {
        x.startClient('trayer', [
          '--edge',
          'bottom',
          '--height',
          String(PANEL),
          '--SetDockType',
          'true',
          '--SetPartialStrut',
          'true',
          '--widthtype',
          'percent',
          '--width',
          '100',
        ]);
        await waitFor(
          async () => (await run('xprop', ['-root', '_NET_WORKAREA'], x.display)).includes(`${area.width}, ${area.height}`),
          10000,
          'the panel in the work area',
        );
      }
      const home = makeHome();
      const { app, page, id } = await startWithMainWindow(x, home);
      try {
        const placed = (f) =>
          f && inside(f, area) && (c.fits ? f.inner.width === 1200 && f.inner.height === 800 : f.width === area.width && f.height === area.height);
        await waitForFrame(x, id, placed, `the window placed on ${JSON.stringify(area)}`);
        await shoot(x, page, `main-window-on-${c.width}x${c.height}-top`);
        // The last control of the Record tab (the zoom buttons) is reached by scrolling the page.
        const zoomIn = () =>
          page.evaluate(() => {
            window.scrollTo({ top: document.documentElement.scrollHeight, behavior: 'instant' });
            // Absent while the start-up loader still covers the tabs.
            const r = document.querySelector('.zoom-controls')?.getBoundingClientRect();
            return !!r && r.height > 0 && r.bottom <= window.innerHeight;
          });
        await waitFor(zoomIn, 5000, 'the zoom buttons scrolled into the window');
        await shoot(x, page, `main-window-on-${c.width}x${c.height}-scrolled`);
      } finally {
        await app.stop();
        home.remove();
        await x.stop();
      }
    },
  );
}

test('moved to a smaller monitor, the main window is shown again inside that monitor', { timeout: 120000 }, async () => {
  const left = { x: 0, y: 0, width: 1920, height: 1080 };
  const right = { x: 1920, y: 0, width: 1280, height: 800 };
  const x = await startOnOpenbox({ width: 3200, height: 1080 }, [
    ['LEFT', '1920/508x1080/286+0+0', 'screen'],
    ['RIGHT', '1280/338x800/212+1920+0', 'none'],
  ]);
  const home = makeHome();
  const { app, page, id } = await startWithMainWindow(x, home);
  try {
    await waitForFrame(x, id, (f) => f && inside(f, left) && f.inner.width === 1200 && f.inner.height === 800, 'the window on the left monitor');
    // Dragged onto the laptop's screen, where its bottom hangs below the screen.
    await run('xdotool', ['windowmove', id, String(right.x + 10), '20'], x.display);
    await waitForFrame(x, id, (f) => f && f.x >= right.x && !inside(f, right), 'the window moved onto the right monitor');
    assert.deepEqual(await invoke(page, 'hide_main_window'), { ok: true, value: null });
    assert.deepEqual(await invoke(page, 'show_main_window'), { ok: true, value: null });
    await waitForFrame(
      x,
      id,
      (f) => f && inside(f, right) && f.width === right.width && f.height === right.height,
      'the window shown inside the right monitor',
    );
    await shoot(x, page, 'main-window-shown-again-on-a-smaller-monitor');
  } finally {
    await app.stop();
    home.remove();
    await x.stop();
  }
});
