// The recording indicator as the user sees it on two monitors under openbox,
// fluxbox and i3 (which stack a focused full-screen window above windows that
// are only "above"): over a focused full-screen window, whose focus it never
// takes; cut to its pill where no compositing manager blends it (the desktop
// shows round it, not a black box); under openbox also translucent with its
// shadow while a compositor runs, and cut again once it has gone.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { BINARY, makeHome, startApp, pageSetUp, waitFor } from './lib/app.mjs';
import { placesOf, popupsPainted, shownPopups } from './lib/popup-pages.mjs';
import { screenPixels } from './lib/screen-pixels.mjs';

const SCREENSHOTS = process.env.DORVALINT_SCREENSHOTS || join(dirname(BINARY), 'e2e-screenshots');
const DESKTOP = '#2e8b57';
// Each with a home of its own, where it may write its settings.
const WINDOW_MANAGERS = [
  { name: 'openbox', start: () => ['openbox', []], compositor: true },
  {
    name: 'fluxbox',
    start: (home) => {
      // Its style would paint a wallpaper over the desktop, and say so in a window when it cannot.
      mkdirSync(join(home, '.fluxbox'));
      writeFileSync(join(home, '.fluxbox', 'overlay'), 'background: none\n');
      writeFileSync(join(home, '.fluxbox', 'init'), `session.styleOverlay: ${join(home, '.fluxbox', 'overlay')}\n`);
      return ['fluxbox', []];
    },
  },
  {
    name: 'i3',
    start: (home) => {
      const config = join(home, 'i3.config');
      writeFileSync(config, '# i3 config file (v4)\nfont pango:DejaVu Sans 8\n');
      return ['i3', ['-c', config]];
    },
  },
];

let x;
async function startDesktop(manager, home) {
  x = await startXvfb({ width: 3840, height: 1080 });
  await run('xrandr', ['--setmonitor', 'LEFT', '1920/508x1080/286+0+0', 'screen'], x.display);
  await run('xrandr', ['--setmonitor', 'RIGHT', '1920/508x1080/286+1920+0', 'none'], x.display);
  await run('xsetroot', ['-solid', DESKTOP], x.display);
  const own = join(home.home, 'window-manager');
  mkdirSync(own);
  const [command, args] = manager.start(own);
  x.startClient(command, args, { HOME: own });
  await waitFor(async () => (await tryRun('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'), 10000, manager.name);
}

const tryRun = (command, args) => run(command, args, x.display).catch(() => '');
const activeWindow = async () => (await tryRun('xdotool', ['getactivewindow'])).trim();

const red = ([r, g, b]) => r > 150 && g < 100 && b < 100;
const distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));

// What the user sees of one 90 x 32 indicator window: the pill's red (above
// its counter), each corner against the screen just beside the window, and
// the point just below the pill, where its shadow falls.
function indicatorSeen(pixels, p) {
  const beside = (cx, cy) => pixels.at(cx < p.x + 45 ? p.x - 3 : p.x + p.width + 2, cy);
  const corners = [
    [p.x + 1, p.y + 1],
    [p.x + p.width - 2, p.y + 1],
    [p.x + 1, p.y + p.height - 2],
    [p.x + p.width - 2, p.y + p.height - 2],
  ].map(([cx, cy]) => ({ at: [cx, cy], seen: pixels.at(cx, cy), beside: beside(cx, cy) }));
  const below = pixels.at(p.x + 45, p.y + p.height - 2);
  return { pill: pixels.at(p.x + 45, p.y + 6), corners, below, besideBelow: beside(p.x + 1, p.y + p.height - 2) };
}

// Waits until every indicator on the screen looks as `wanted` says; answers the
// last look, for the assertion's message.
async function waitForLook(file, popups, wanted, what) {
  let last;
  try {
    await waitFor(
      async () => {
        const pixels = await screenPixels(x.display, join(SCREENSHOTS, file));
        last = popups.map((p) => indicatorSeen(pixels, p));
        return last.every(wanted);
      },
      10000,
      what,
    );
  } catch (e) {
    throw new Error(`${e.message}: ${JSON.stringify(last)}`);
  }
}

// Cut to the pill: every corner is exactly the screen beside the window, and no shadow darkens it.
const cutToPill = (seen) => red(seen.pill) && seen.corners.every((c) => distance(c.seen, c.beside) === 0) && distance(seen.below, seen.besideBelow) === 0;
// Blended: the corners are the screen behind, all but the shadow's faint edge, and the shadow shows below the pill.
const blended = (seen) => red(seen.pill) && seen.corners.every((c) => distance(c.seen, c.beside) < 40) && distance(seen.below, seen.besideBelow) >= 6;

for (const manager of WINDOW_MANAGERS) {
  test(`under ${manager.name} the indicator shows over a focused full-screen window on each monitor, cut to its pill without a compositor${manager.compositor ? ' and blended with one' : ''}`, async () => {
    mkdirSync(SCREENSHOTS, { recursive: true });
    const home = makeHome();
    await startDesktop(manager, home);
    const app = await startApp({
      display: x.display,
      home,
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream' },
    });
    const terminal = x.startClient('xterm', ['-fullscreen', '-title', 'full-screen-terminal', '-bg', 'navy', '-geometry', '80x24+100+100']);
    let compositor;
    try {
      await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
      await app.connect();
      await pageSetUp(await app.page('/index.html'));
      const id = (await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^full-screen-terminal$'], x.display)).trim().split('\n')[0];
      await run('xdotool', ['windowactivate', '--sync', id], x.display);
      await waitFor(async () => (await tryRun('xprop', ['-id', id, '_NET_WM_STATE'])).includes('_NET_WM_STATE_FULLSCREEN'), 10000, 'the terminal full screen');
      assert.equal(await activeWindow(), id);

      await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
      try {
        const popups = await waitFor(
          async () => {
            const shown = await shownPopups(x.display);
            return shown.length === 2 && shown;
          },
          10000,
          'two shown popups',
        );
        // Each at its own monitor's bottom centre, as the window manager does not place them.
        assert.deepEqual(placesOf(popups), [
          { x: 915, y: 918, width: 90, height: 32 },
          { x: 2835, y: 968, width: 90, height: 32 },
        ]);
        await popupsPainted(app, 2);
        await waitForLook(
          `indicator-over-full-screen-without-compositor-${manager.name}.png`,
          popups,
          cutToPill,
          'the pills cut to their shape over the terminal',
        );
        assert.equal(await activeWindow(), id);

        if (manager.compositor) {
          compositor = x.startClient('xcompmgr');
          await waitForLook(`indicator-over-full-screen-with-compositor-${manager.name}.png`, popups, blended, 'the pills blended by the compositor');
          assert.equal(await activeWindow(), id);

          compositor.kill('SIGTERM');
          await waitForLook(
            `indicator-over-full-screen-compositor-gone-${manager.name}.png`,
            popups,
            cutToPill,
            'the pills cut again once the compositor is gone',
          );
          assert.equal(await activeWindow(), id);
        }
      } finally {
        await run('xdotool', ['keyup', 'ctrl+alt+v'], x.display);
      }
      assert.equal(await activeWindow(), id);
    } finally {
      compositor?.kill('SIGKILL');
      terminal.kill('SIGKILL');
      await app.stop();
      await x.stop();
      home.remove();
    }
  });
}
