// What sits under the names of the files the program reads at start (the
// hotkey file, .env) cannot hold the start: a FIFO nobody writes, a link to
// /dev/zero or a huge file each end in the default, and the program comes up
// with its default hotkey in the usual time.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { closeSync, ftruncateSync, mkdirSync, openSync, symlinkSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, startApp, invoke } from './lib/app.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

const fifo = (path) => execFileSync('mkfifo', [path]);
const zero = (path) => symlinkSync('/dev/zero', path);
function huge(bytes) {
  return (path) => {
    const fd = openSync(path, 'w');
    ftruncateSync(fd, bytes); // sparse: no disk used
    closeSync(fd);
  };
}

const cases = [
  {
    what: 'a FIFO nobody writes',
    make: fifo,
    hotkeyLine: '📂 No existing hotkey config found, using default',
    envLine: (env) => `⚠️ Skipping ${env}: it is not a regular file`,
  },
  {
    what: 'a link to /dev/zero',
    make: zero,
    hotkeyLine: '📂 No existing hotkey config found, using default',
    envLine: (env) => `⚠️ Skipping ${env}: it is not a regular file`,
  },
  {
    what: 'a file of 512 MB',
    make: huge(512 * 1024 * 1024),
    hotkeyLine: '⚠️ Failed to parse hotkey config: it is larger than 16384 bytes, using default',
    envLine: () => '⚠️ Could not load .env file: could not read .env: it is larger than 65536 bytes (this is OK if running in production)',
  },
];

for (const c of cases) {
  test(`${c.what} as the hotkey file and as .env: the start goes on with the defaults`, async () => {
    const home = makeHome();
    const folder = join(home.env.XDG_CONFIG_HOME, 'Dorvalint');
    mkdirSync(folder, { recursive: true });
    c.make(join(folder, 'hotkey_config.json'));
    const env = join(home.home, '.env'); // the program starts in its home: .env is looked for there first
    c.make(env);
    const app = await startApp({ display: x.display, home });
    try {
      await app.waitForLine(c.envLine(env));
      await app.waitForLine(c.hotkeyLine);
      await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
      await app.waitForLine('✅ System tray initialized');
      await app.connect();
      const page = await app.page('/index.html');
      assert.deepEqual(await invoke(page, 'get_current_hotkey'), {
        ok: true,
        value: { modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' },
      });
      // The next save replaces what was there with the real file.
      assert.deepEqual(await invoke(page, 'update_global_hotkey', { modifiers: ['ctrl', 'shift'], key: 'r' }), { ok: true, value: true });
      await app.waitForLine('💾 Saved hotkey config to: ');
    } finally {
      await app.stop();
      home.remove();
    }
  });
}
