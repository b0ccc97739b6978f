// The real program under its own X server: the page bridge, window close
// handling, single instance and the tray.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join, dirname } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { BINARY, makeHome, startApp, invoke, recordEvents, recordedEvents, waitFor } from './lib/app.mjs';

const CLOSE_TOOL = join(dirname(BINARY), 'tests', 'shell', 'qt', 'x11_request_close');
const RESTART_PROBE = join(dirname(BINARY), 'tests', 'shell', 'qt', 'restart_probe');

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

// The centre of our icon inside the tray host, from the X window tree.
async function trayIconCentre(display) {
  const tree = await run('xwininfo', ['-root', '-tree'], display);
  for (const line of tree.split('\n')) {
    const m = line.match(/\("dorvalint" "Dorvalint"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)/);
    if (m && Number(m[1]) <= 64 && Number(m[2]) <= 64) {
      return [String(Number(m[3]) + Math.floor(m[1] / 2)), String(Number(m[4]) + Math.floor(m[2] / 2))];
    }
  }
  return null;
}

async function withApp(fn, { env } = {}) {
  const home = makeHome();
  const app = await startApp({ display: x.display, home, env });
  try {
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    await fn(app, page, home);
  } finally {
    await app.stop();
    home.remove();
  }
}

test('commands answer through the bridge; unknown names are refused', async () => {
  await withApp(async (app, page) => {
    assert.deepEqual(await invoke(page, 'show_main_window'), { ok: true, value: null });
    // Nothing submitted yet: none used, five left.
    assert.deepEqual(await invoke(page, 'get_feedback_rate_limit_status'), { ok: true, value: [0, 5] });
    assert.deepEqual(await invoke(page, 'no_such_command'), { ok: false, error: 'Command no_such_command not found' });
    // Names match exactly, letter case included.
    assert.deepEqual(await invoke(page, 'Show_Main_Window'), { ok: false, error: 'Command Show_Main_Window not found' });
    // Calls made at once are all answered, each with its own reply.
    const many = await page.evaluate(() =>
      Promise.all(Array.from({ length: 20 }, () => window.__DORVALINT_BRIDGE__.invoke('toggle_main_window', {}))),
    );
    assert.equal(many.length, 20);
    assert.ok(many.every((v) => v === null));
  });
});

test('shell operations are checked: fs only on paths picked in a dialog', async () => {
  await withApp(async (app, page, home) => {
    const write = await invoke(page, 'plugin:fs|write_text_file', { path: join(home.home, 'x.txt'), contents: 'hi' });
    assert.equal(write.ok, false);
    assert.match(write.error, /forbidden path/);
    const visible = await invoke(page, 'plugin:window|is_visible');
    assert.deepEqual(visible, { ok: true, value: true });
    const unknown = await invoke(page, 'plugin:shell|open', { path: 'https://example.com' });
    assert.equal(unknown.ok, false);
  });
});

test('the page gets the microphone and no other permission', async () => {
  await withApp(
    async (app, page) => {
      const mic = await page.evaluate(() =>
        navigator.mediaDevices.getUserMedia({ audio: true }).then(
          (stream) => stream.getAudioTracks().length,
          (error) => String(error),
        ),
      );
      assert.equal(mic, 1);
      const notifications = await page.evaluate(() => Notification.requestPermission());
      assert.equal(notifications, 'denied');
      const camera = await page.evaluate(() =>
        navigator.mediaDevices.getUserMedia({ video: true }).then(() => 'granted', (error) => error.name),
      );
      assert.notEqual(camera, 'granted');
    },
    { env: { QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream' } },
  );
});

test('stop_recording_and_paste sends one Ctrl+V to the focused window', async () => {
  await withApp(async (app, page) => {
    await page.evaluate(() => {
      window.__keys = [];
      document.addEventListener('keydown', (e) => window.__keys.push(`${e.ctrlKey ? 'ctrl+' : ''}${e.key}`));
    });
    const id = (await run('xdotool', ['search', '--name', 'Dorvalint - Smart Voice to Action'], x.display)).trim().split('\n')[0];
    await run('xdotool', ['windowfocus', '--sync', id], x.display);
    assert.deepEqual(await invoke(page, 'start_recording_manually'), { ok: true, value: null });
    assert.deepEqual(await invoke(page, 'is_recording'), { ok: true, value: true });
    assert.deepEqual(await invoke(page, 'stop_recording_and_paste'), { ok: true, value: null });
    const keys = await waitFor(async () => {
      const seen = await page.evaluate(() => window.__keys);
      return seen.length ? seen : null;
    }, 5000, 'the pasted keys');
    assert.deepEqual(keys, ['ctrl+Control', 'ctrl+v']);
    assert.deepEqual(await invoke(page, 'get_recording_state'), { ok: true, value: 'idle' });
  });
});

test('closing the main window hides it and the program keeps running', async () => {
  await withApp(async (app, page) => {
    await run(CLOSE_TOOL, ['Dorvalint - Smart Voice to Action'], x.display);
    await app.waitForLine('🙈 Window close requested - hiding to tray instead');
    await waitFor(async () => (await invoke(page, 'plugin:window|is_visible')).value === false, 5000, 'hidden window');
    assert.equal(app.proc.exitCode, null);
    // It can be shown again with its page alive.
    assert.deepEqual(await invoke(page, 'show_main_window'), { ok: true, value: null });
    assert.deepEqual(await invoke(page, 'plugin:window|is_visible'), { ok: true, value: true });
  });
});

test('a second launch shows the first instance and notifies its page', async () => {
  await withApp(async (app, page, home) => {
    await recordEvents(page, ['single-instance-notification']);
    await invoke(page, 'hide_main_window');
    const second = await startApp({ display: x.display, home, args: ['--from-test', 'two words'] });
    const { code } = await second.exited;
    assert.equal(code, 0);
    await app.waitForLine('🚫 Second instance attempted - focusing existing window');
    const args = await app.waitForLine('📝 Args: ');
    assert.match(args, /"--from-test", "two words"\]$/);
    await app.waitForLine('📁 Working directory: ' + home.home);
    await app.waitForLine('✅ Window focused successfully');
    const events = await waitFor(async () => {
      const seen = await recordedEvents(page);
      return seen.length ? seen : null;
    }, 5000, 'single-instance-notification');
    assert.deepEqual(events, [{ name: 'single-instance-notification', payload: 'Dorvalint is already running!' }]);
    assert.deepEqual(await invoke(page, 'plugin:window|is_visible'), { ok: true, value: true });
  });
});

test('tray: a left click toggles the main window, quit exits with code 0', async () => {
  // Bottom right, clear of the main window, which opens at the top left without a window manager.
  const tray = x.startClient('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '64',
    '--heighttype', 'pixel', '--height', '32', '--SetDockType', 'false', '--expand', 'false']);
  try {
    await withApp(async (app, page) => {
      await recordEvents(page, ['navigate-to-settings']);
      const TRAY_ICON = await waitFor(() => trayIconCentre(x.display), 15000, 'tray icon');
      await waitFor(async () => {
        await run('xdotool', ['mousemove', ...TRAY_ICON, 'click', '1'], x.display);
        return app.lines.some((l) => l.startsWith('🖱️ Tray icon event: Click { button: Left'));
      }, 15000, 'tray icon click');
      await waitFor(async () => (await invoke(page, 'plugin:window|is_visible')).value === false, 5000, 'toggled hidden');

      // Right click opens the menu: the last row is quit.
      await run('xdotool', ['mousemove', ...TRAY_ICON, 'click', '3'], x.display);
      await new Promise((r) => setTimeout(r, 700));
      await run('xdotool', ['key', 'Up', 'Return'], x.display);
      await app.waitForLine('💀 Quit requested from tray');
      const { code } = await app.exited;
      assert.equal(code, 0);
      assert.ok(app.lines.includes('🖱️ Tray menu clicked: MenuId("quit")'));
    });
  } finally {
    tray.kill('SIGKILL');
  }
});

test('web storage survives a restart, even one right after the write', async () => {
  const home = makeHome();
  try {
    const first = await startApp({ display: x.display, home });
    await first.waitForLine('✅ System tray initialized');
    await first.connect();
    let page = await first.page('/index.html');
    await page.evaluate(() => localStorage.setItem('persistence-check', 'kept'));
    process.kill(first.proc.pid, 'SIGTERM'); // as a session logout does
    assert.equal((await first.exited).code, 0);
    await first.stop();

    const second = await startApp({ display: x.display, home });
    try {
      await second.waitForLine('✅ System tray initialized');
      await second.connect();
      page = await second.page('/index.html');
      assert.equal(await page.evaluate(() => localStorage.getItem('persistence-check')), 'kept');
    } finally {
      await second.stop();
    }
  } finally {
    home.remove();
  }
});

test('a restart writes web storage out first, even a write just before it', async () => {
  const home = makeHome();
  const probe = await startApp({ display: x.display, home, binary: RESTART_PROBE });
  const readyLines = () => probe.lines.filter((l) => l.startsWith('restart probe ready in process'));
  try {
    await probe.waitForLine('restart probe ready in process');
    await probe.connect();
    let page = await probe.page('/index.html');
    // The restart is asked for in the same breath: the write is still on its way from the page's process.
    // The page may be gone before the evaluation answers.
    await page
      .evaluate(() => {
        localStorage.setItem('persistence-check', 'kept');
        window.__DORVALINT_BRIDGE__.invoke('restart_shell', {});
      })
      .catch(() => {});
    await waitFor(() => readyLines().length === 2, 30000, 'the second run');
    assert.ok(probe.lines.includes('🔄 Restarting Dorvalint'));
    // The same process started the program again (and claimed the single-instance socket again).
    assert.equal(probe.proc.exitCode, null);
    assert.equal(readyLines()[0], readyLines()[1]);
    assert.ok(!probe.errLines.some((l) => l.includes('single-instance socket')), probe.errLines.join('\n'));

    await probe.browser.close().catch(() => {});
    probe.browser = null;
    await probe.connect();
    page = await probe.page('/index.html');
    assert.equal(await page.evaluate(() => localStorage.getItem('persistence-check')), 'kept');
  } finally {
    await probe.stop();
    home.remove();
  }
});
