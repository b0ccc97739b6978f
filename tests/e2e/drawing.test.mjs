// How the real program draws its windows where OpenGL can only be drawn in
// software, or not at all: it chooses Qt's software drawing, and the main
// window's page shows on the X screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb, run } from './lib/xserver.mjs';
import { makeHome, startApp, waitFor } from './lib/app.mjs';

const TITLE = 'Dorvalint - Smart Voice to Action';

const cases = [
  // Where the program itself keeps Qt from loading OpenGL, Qt's warnings about the missing OpenGL are left out.
  { name: 'a virtual server without direct rendering', reason: 'no GPU can be reached on this X display', quiet: true },
  { name: 'a server without OpenGL', extraArgs: ['-extension', 'GLX'], reason: 'this X display has no OpenGL', quiet: true },
  // Before, the program ended with a segmentation fault here.
  { name: 'OpenGL switched off for Qt', env: { QT_XCB_GL_INTEGRATION: 'none' }, reason: 'no OpenGL context could be made' },
];

for (const c of cases) {
  test(`on ${c.name} the main window is drawn in software`, async () => {
    const x = await startXvfb({ extraArgs: c.extraArgs });
    const home = makeHome();
    const app = await startApp({ display: x.display, home, env: c.env });
    try {
      await app.waitForLine(`🖥️ OpenGL is drawn in software (${c.reason}): the windows use Qt's software drawing`);
      await app.waitForLine('✅ System tray initialized');
      await app.connect();
      const page = await app.page('/index.html');
      await page.waitForFunction(() => !!document.querySelector('h1'), null, { timeout: 20000 });
      const id = (await run('xdotool', ['search', '--name', TITLE], x.display)).trim().split('\n')[0];
      // The page's text and colours reach the X screen: far more than a blank window's one colour.
      const colours = async () => Number((await run('import', ['-window', id, '-format', '%k', 'info:'], x.display)).trim());
      await waitFor(async () => (await colours()) >= 50, 5000, 'at least 50 colours in the main window');
      assert.equal(app.proc.exitCode, null);
      // The web engine's dump of its start-up parameters is kept out of the program's output.
      assert.ok(!app.errLines.some((l) => l.includes('Init Parameters:')), 'no web engine parameter dump');
      if (c.quiet) {
        const aboutGl = app.errLines.filter((l) => /OpenGL context|graphics backend/.test(l));
        assert.deepEqual(aboutGl, []);
      }
    } finally {
      await app.stop();
      home.remove();
      await x.stop();
    }
  });
}
