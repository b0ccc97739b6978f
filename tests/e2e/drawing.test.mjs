// How the real program draws its windows where OpenGL can only be drawn in
// software, or not at all: it chooses Qt's software drawing, and the main
// window's page shows on the X screen; a minimized window's page is given no
// frames until the window is restored, unless the window stays on the screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { startDesktop, startXvfb, run } from './lib/xserver.mjs';
import { BINARY, invoke, makeHome, startApp, waitFor } from './lib/app.mjs';
import { mainWindowId } from './lib/page-ui.mjs';

const TITLE = 'Dorvalint - Smart Voice to Action';
const CLOSE_TOOL = join(dirname(BINARY), 'tests', 'shell', 'qt', 'x11_request_close');

// The page's text and colours reach the X screen: far more than a blank window's one colour.
const colours = async (x, id) => Number((await run('import', ['-window', id, '-format', '%k', 'info:'], x.display)).trim());

// The frames the web engine gives the page over half a second.
const frames = (page) =>
  page.evaluate(
    () =>
      new Promise((done) => {
        let count = 0;
        const frame = () => {
          count++;
          requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        setTimeout(() => done(count), 500);
      }),
  );

// The program on an X server of its own (with openbox and its panel when
// `desktop`), its main page loaded: fn(app, page, x), then all of it gone.
async function withMainPage({ xserver = {}, env, desktop = false, beforePage = async () => {} } = {}, fn) {
  const x = await startXvfb(xserver);
  if (desktop) await startDesktop(x, { tray: false });
  const home = makeHome();
  const app = await startApp({ display: x.display, home, env });
  try {
    await beforePage(app);
    await app.connect();
    const page = await app.page('/index.html');
    await page.waitForFunction(() => !!document.querySelector('h1'), null, { timeout: 20000 });
    await fn(app, page, x);
  } finally {
    await app.stop();
    home.remove();
    await x.stop();
  }
}

const cases = [
  // Where the program itself keeps Qt from loading OpenGL, Qt's warnings about the missing OpenGL are left out.
  { name: 'a virtual server without direct rendering', reason: 'no GPU can be reached on this X display', quiet: true },
  { name: 'a server without OpenGL', extraArgs: ['-extension', 'GLX'], reason: 'this X display has no OpenGL', quiet: true },
  // Before, the program ended with a segmentation fault here.
  { name: 'OpenGL switched off for Qt', env: { QT_XCB_GL_INTEGRATION: 'none' }, reason: 'no OpenGL context could be made' },
];

for (const c of cases) {
  test(`on ${c.name} the main window is drawn in software`, async () => {
    const beforePage = async (app) => {
      await app.waitForLine(`🖥️ OpenGL is drawn in software (${c.reason}): the windows use Qt's software drawing`);
      await app.waitForLine('✅ System tray initialized');
    };
    await withMainPage({ xserver: { extraArgs: c.extraArgs }, env: c.env, beforePage }, async (app, page, x) => {
      const id = (await run('xdotool', ['search', '--name', TITLE], x.display)).trim().split('\n')[0];
      await waitFor(async () => (await colours(x, id)) >= 50, 5000, 'at least 50 colours in the main window');
      assert.equal(app.proc.exitCode, null);
      // The web engine's dump of its start-up parameters is kept out of the program's output.
      assert.ok(!app.errLines.some((l) => l.includes('Init Parameters:')), 'no web engine parameter dump');
      if (c.quiet) {
        const aboutGl = app.errLines.filter((l) => /OpenGL context|graphics backend/.test(l));
        assert.deepEqual(aboutGl, []);
      }
    });
  });
}

// Minimized and restored as a taskbar does on the user's click: the window
// manager is asked to iconify the window, then to activate it. The page counts
// the frames it is given over half a second: none while nobody can see it.
test('a minimized main window gives its page no frames, and frames and keys again once restored', async () => {
  await withMainPage({ desktop: true }, async (app, page, x) => {
    const id = await mainWindowId(x.display);
    await waitFor(async () => (await frames(page)) > 0, 10000, 'frames for the shown window');
    // The keys reach the page before and after: a click on the window gives it the focus.
    await page.evaluate(() => {
      window.__keys = '';
      document.addEventListener('keydown', (e) => (window.__keys += e.key));
    });
    const keysAfter = async (key) => {
      await run('xdotool', ['key', key], x.display);
      await waitFor(async () => (await page.evaluate(() => window.__keys)).endsWith(key), 5000, `the key ${key} in the page`);
    };
    await run('xdotool', ['mousemove', '--window', id, '20', '20', 'click', '1'], x.display);
    await keysAfter('a');
    await run('xdotool', ['windowminimize', id], x.display);
    await waitFor(async () => (await run('xprop', ['-id', id, 'WM_STATE'], x.display)).includes('Iconic'), 10000, 'the window to be minimized');
    await waitFor(async () => (await frames(page)) === 0, 10000, 'no frames for the minimized window');
    await run('xdotool', ['windowactivate', id], x.display);
    await waitFor(async () => (await frames(page)) > 0, 10000, 'frames for the restored window');
    await waitFor(async () => (await colours(x, id)) >= 50, 5000, 'at least 50 colours in the restored window');
    await keysAfter('b');
    assert.equal(app.proc.exitCode, null);
  });
});

// Without a window manager nothing takes a minimized window off the screen (the
// program minimizes its main window on close when no tray can show it again):
// it stays drawn there.
test('without a window manager a minimized main window stays drawn', async () => {
  await withMainPage({}, async (app, page, x) => {
    const id = await mainWindowId(x.display);
    await waitFor(async () => (await frames(page)) > 0, 10000, 'frames for the shown window');
    await app.waitForLine('⚠️ No system tray is running: the tray icon appears once one starts');
    await run(CLOSE_TOOL, [TITLE], x.display);
    await app.waitForLine('🙈 Window close requested - minimizing, as no system tray could show it again');
    await waitFor(async () => (await invoke(page, 'plugin:window|is_minimized')).value === true, 5000, 'the window to be minimized');
    assert.ok((await frames(page)) > 0, 'frames for the minimized window still on the screen');
    assert.ok((await colours(x, id)) >= 50, 'the page still drawn in the window');
  });
});
