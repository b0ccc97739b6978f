// The real program under its own X server: the page bridge, window close
// handling, single instance and the tray.
import { test, before, after } from 'node:test';
import { spawnSync } from 'node:child_process';
import assert from 'node:assert/strict';
import { writeFileSync, mkdirSync, chmodSync, readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { once } from 'node:events';
import { join, dirname } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { BINARY, makeHome, startApp, invoke, pageSetUp, recordEvents, recordedEvents, waitFor, withApp as withAppOn } from './lib/app.mjs';
import { sleep } from './lib/wait.mjs';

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

const withApp = (fn, { env } = {}) => withAppOn({ display: x.display, env }, fn);

test('commands answer through the bridge; unknown names are refused', async () => {
  await withApp(async (app, page) => {
    assert.deepEqual(await invoke(page, 'show_main_window'), { ok: true, value: null });
    // Nothing submitted yet: none used, five left.
    assert.deepEqual(await invoke(page, 'get_feedback_rate_limit_status'), { ok: true, value: [0, 5] });
    assert.deepEqual(await invoke(page, 'no_such_command'), { ok: false, error: 'Command no_such_command not found' });
    // Names match exactly, letter case included.
    assert.deepEqual(await invoke(page, 'Show_Main_Window'), { ok: false, error: 'Command Show_Main_Window not found' });
    // Calls made at once are all answered, each with its own reply.
    const many = await page.evaluate(() => Promise.all(Array.from({ length: 20 }, () => window.__DORVALINT_BRIDGE__.invoke('toggle_main_window', {}))));
    assert.equal(many.length, 20);
    assert.ok(many.every((v) => v === null));
  });
});

test("a value handed through the back end keeps the page's key order", async () => {
  await withApp(async (app, page) => {
    await recordEvents(page, ['timeout-completion']);
    const result = { zeta: 1, alpha: { y: [{ b: 2, a: 1 }], b: 3 }, text: 'kept' };
    assert.deepEqual(await invoke(page, 'emit_timeout_completion', { result }), { ok: true, value: null });
    const events = await waitFor(
      async () => {
        const seen = await recordedEvents(page);
        return seen.length ? seen : null;
      },
      5000,
      'timeout-completion',
    );
    assert.equal(JSON.stringify(events[0].payload), JSON.stringify(result));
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
        navigator.mediaDevices.getUserMedia({ video: true }).then(
          () => 'granted',
          (error) => error.name,
        ),
      );
      assert.notEqual(camera, 'granted');
    },
    { env: { QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream' } },
  );
});

test('stop_recording_and_paste sends one Ctrl+V to the focused window', async () => {
  await withApp(async (app, page) => {
    // The page's own start-up resets the recording state; a start before then is undone.
    await pageSetUp(page);
    await page.evaluate(() => {
      window.__keys = [];
      document.addEventListener('keydown', (e) => window.__keys.push(`${e.ctrlKey ? 'ctrl+' : ''}${e.key}`));
    });
    const id = (await run('xdotool', ['search', '--name', 'Dorvalint - Smart Voice to Action'], x.display)).trim().split('\n')[0];
    await run('xdotool', ['windowfocus', '--sync', id], x.display);
    assert.deepEqual(await invoke(page, 'start_recording_manually'), { ok: true, value: null });
    assert.deepEqual(await invoke(page, 'is_recording'), { ok: true, value: true });
    assert.deepEqual(await invoke(page, 'stop_recording_and_paste'), { ok: true, value: null });
    const keys = await waitFor(
      async () => {
        const seen = await page.evaluate(() => window.__keys);
        return seen.length ? seen : null;
      },
      5000,
      'the pasted keys',
    );
    assert.deepEqual(keys, ['ctrl+Control', 'ctrl+v']);
    assert.deepEqual(await invoke(page, 'get_recording_state'), { ok: true, value: 'idle' });
  });
});

// A tray host at the bottom right, clear of the main window, which opens at the
// top left without a window manager.
function startTrayHost() {
  return x.startClient('trayer', [
    '--edge',
    'bottom',
    '--align',
    'right',
    '--widthtype',
    'pixel',
    '--width',
    '64',
    '--heighttype',
    'pixel',
    '--height',
    '32',
    '--SetDockType',
    'false',
    '--expand',
    'false',
  ]);
}

test('closing the main window hides it to the tray and the program keeps running', async () => {
  const tray = startTrayHost();
  try {
    await withApp(async (app, page) => {
      await waitFor(() => trayIconCentre(x.display), 15000, 'tray icon');
      // The window is shown once its page has loaded, which may be just after the page is reached.
      await waitFor(async () => (await invoke(page, 'plugin:window|is_visible')).value === true, 10000, 'shown window');
      await run(CLOSE_TOOL, ['Dorvalint - Smart Voice to Action'], x.display);
      await app.waitForLine('🙈 Window close requested - hiding to tray instead');
      await waitFor(async () => (await invoke(page, 'plugin:window|is_visible')).value === false, 5000, 'hidden window');
      assert.equal(app.proc.exitCode, null);
      // It can be shown again with its page alive.
      assert.deepEqual(await invoke(page, 'show_main_window'), { ok: true, value: null });
      assert.deepEqual(await invoke(page, 'plugin:window|is_visible'), { ok: true, value: true });
    });
  } finally {
    tray.kill('SIGKILL');
  }
});

test('without a tray host closing the main window minimizes it, until a tray host starts', async () => {
  let tray;
  try {
    await withApp(async (app, page) => {
      await app.waitForLine('⚠️ No system tray is running: the tray icon appears once one starts');
      // The window is shown once its page has loaded, which may be just after the page is reached.
      await waitFor(async () => (await invoke(page, 'plugin:window|is_visible')).value === true, 10000, 'shown window');
      await run(CLOSE_TOOL, ['Dorvalint - Smart Voice to Action'], x.display);
      await app.waitForLine('🙈 Window close requested - minimizing, as no system tray could show it again');
      await waitFor(async () => (await invoke(page, 'plugin:window|is_minimized')).value === true, 5000, 'minimized');
      assert.deepEqual(await invoke(page, 'plugin:window|is_visible'), { ok: true, value: true });
      assert.ok(!app.lines.includes('🙈 Window close requested - hiding to tray instead'));

      tray = startTrayHost();
      await waitFor(() => trayIconCentre(x.display), 15000, 'the tray icon, once a host runs');
      await invoke(page, 'show_main_window');
      await run(CLOSE_TOOL, ['Dorvalint - Smart Voice to Action'], x.display);
      await app.waitForLine('🙈 Window close requested - hiding to tray instead');
      await waitFor(async () => (await invoke(page, 'plugin:window|is_visible')).value === false, 5000, 'hidden window');
    });
  } finally {
    tray?.kill('SIGKILL');
  }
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
    const events = await waitFor(
      async () => {
        const seen = await recordedEvents(page);
        return seen.length ? seen : null;
      },
      5000,
      'single-instance-notification',
    );
    assert.deepEqual(events, [{ name: 'single-instance-notification', payload: 'Dorvalint is already running!' }]);
    assert.deepEqual(await invoke(page, 'plugin:window|is_visible'), { ok: true, value: true });
  });
});

test('a message on the single-instance socket with no line end is cut off at its bound', async () => {
  const rss = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+) kB/)[1]) * 1024;
  await withApp(async (app, page, home) => {
    const before = rss(app.proc.pid);
    const socket = connect(join(home.env.XDG_RUNTIME_DIR, 'com.quillbank-works.dorvalint.instance'));
    await once(socket, 'connect');
    let closed = false;
    socket.on('close', () => (closed = true));
    socket.on('error', () => {});
    // 64 MiB without a line end, for as long as the program takes it.
    const chunk = Buffer.alloc(1 << 20, 'a');
    for (let i = 0; i < 64 && !closed; i++) {
      if (!socket.write(chunk)) await Promise.race([once(socket, 'drain'), once(socket, 'close')]).catch(() => {});
    }
    await waitFor(() => closed, 10000, 'the connection dropped');
    await app.waitForLine("⚠️ A launch's message on the single-instance socket has no end within 65536 bytes: the connection is dropped");
    assert.ok(rss(app.proc.pid) < before + 20 * 1024 * 1024, `RSS went from ${before} to ${rss(app.proc.pid)} bytes`);
    // A launch after it is still taken.
    const second = await startApp({ display: x.display, home, args: ['--after-the-long-line'] });
    assert.equal((await second.exited).code, 0);
    assert.match(await app.waitForLine('📝 Args: '), /"--after-the-long-line"\]$/);
  });
});

test('tray: a left click toggles the main window, quit exits with code 0', async () => {
  const tray = startTrayHost();
  try {
    await withApp(async (app, page) => {
      await recordEvents(page, ['navigate-to-settings']);
      const TRAY_ICON = await waitFor(() => trayIconCentre(x.display), 15000, 'tray icon');
      await waitFor(
        async () => {
          await run('xdotool', ['mousemove', ...TRAY_ICON, 'click', '1'], x.display);
          return app.lines.some((l) => l.startsWith('🖱️ Tray icon event: Click { button: Left'));
        },
        15000,
        'tray icon click',
      );
      await waitFor(async () => (await invoke(page, 'plugin:window|is_visible')).value === false, 5000, 'toggled hidden');

      // Right click opens the menu: the last row is quit. The keys go once the
      // menu is on the screen (a window of ours that was not there before).
      const ours = async () =>
        (await run('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid), '.*'], x.display).catch(() => '')).split('\n').filter(Boolean);
      const shownBefore = await ours();
      await run('xdotool', ['mousemove', ...TRAY_ICON, 'click', '3'], x.display);
      await waitFor(async () => (await ours()).some((id) => !shownBefore.includes(id)), 5000, 'the tray menu');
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

test('a termination signal to its whole process group ends the program with code 0, its pages not reported lost nor loaded again', async () => {
  // As a terminal's Ctrl+C, a session's end or `timeout` sends it: the web engine's processes get it too.
  for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) {
    await withApp(async (app) => {
      process.kill(-app.proc.pid, signal);
      const { code } = await app.exited;
      assert.equal(code, 0, signal);
      assert.deepEqual(
        app.lines.filter((l) => /lost its render process|Loading the page of window/.test(l)),
        [],
        signal,
      );
    });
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

test('eight launches at the same moment: exactly one becomes the running instance', async () => {
  for (let round = 0; round < 4; round++) {
    const home = makeHome();
    // A socket file left by an instance that was killed, as after a crash.
    if (round % 2 === 1) {
      await run(
        'python3',
        ['-c', 'import socket,sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])', join(home.env.XDG_RUNTIME_DIR, 'com.quillbank-works.dorvalint.instance')],
        x.display,
      );
    }
    const gate = join(home.home, 'gate');
    const apps = await Promise.all(Array.from({ length: 8 }, () => startApp({ display: x.display, home, gate })));
    writeFileSync(gate, '');
    try {
      // The others hand their launch over and end; allow for a slow start of all eight.
      const deadline = Date.now() + 45000;
      let running = apps;
      while (Date.now() < deadline) {
        running = apps.filter((a) => a.proc.exitCode === null && a.proc.signalCode === null);
        if (running.length <= 1) break;
        await sleep(200);
      }
      assert.equal(running.length, 1, `round ${round}: ${running.length} instances kept running`);
      const [survivor] = running;
      for (const a of apps.filter((a) => a !== survivor)) assert.equal(a.proc.exitCode, 0, `round ${round}`);
      await waitFor(
        () => survivor.lines.filter((l) => l === '🚫 Second instance attempted - focusing existing window').length === 7,
        15000,
        `round ${round}: the seven forwarded launches`,
      );
    } finally {
      await Promise.all(apps.map((a) => a.stop()));
      home.remove();
    }
  }
});

test('web storage that cannot be written is reported, in the log and on the page', async () => {
  const cases = [
    [
      'a file where the folder should be',
      (home) => {
        writeFileSync(join(home.home, 'not-a-folder'), '');
        return join(home.home, 'not-a-folder', 'data');
      },
    ],
  ];
  // Permissions do not stop root.
  if (process.getuid() !== 0) {
    cases.push([
      'a read-only folder',
      (home) => {
        const data = join(home.home, 'read-only');
        mkdirSync(data);
        chmodSync(data, 0o555);
        return data;
      },
    ]);
  }
  for (const [what, makeDataHome] of cases) {
    const home = makeHome();
    const dataHome = makeDataHome(home);
    const app = await startApp({ display: x.display, home, env: { XDG_DATA_HOME: dataHome } });
    try {
      const line = await app.waitForLine('⚠️ Web storage folder ');
      assert.match(line, /cannot be written: settings will not be kept after Dorvalint closes$/, what);
      await app.waitForLine('✅ System tray initialized');
      await app.connect();
      const page = await app.page('/index.html');
      const notices = await page.evaluate(() => window.__DORVALINT_BRIDGE__.startupNotices());
      assert.equal(notices.length, 1, what);
      assert.equal(notices[0].type, 'error', what);
      assert.match(notices[0].message, /^Settings cannot be saved: the folder .* cannot be written/, what);
      // Shown above the main window, once the start-up loader has made way for it.
      const shown = await waitFor(() => page.evaluate(() => document.querySelector('.startup-notice')?.textContent), 30000, 'the notice');
      assert.equal(shown, notices[0].message, what);
      assert.deepEqual(await invoke(page, 'is_recording'), { ok: true, value: false });
    } finally {
      await app.stop();
      chmodSync(home.home, 0o700);
      home.remove();
    }
  }
  // A writable folder gives no notice.
  await withApp(async (app, page) => {
    assert.deepEqual(await page.evaluate(() => window.__DORVALINT_BRIDGE__.startupNotices()), []);
    assert.ok(!app.errLines.some((l) => l.includes('Web storage folder')));
  });
});

test('without an X display the start ends with the fatal-error line and exit code 101', () => {
  const home = makeHome();
  try {
    for (const [display, line] of [
      [undefined, 'Failed to run app: DISPLAY is not set'],
      [':4711', 'Failed to run app: cannot open the X display ":4711"'],
    ]) {
      const env = { ...process.env, ...home.env };
      delete env.DISPLAY;
      if (display) env.DISPLAY = display;
      const result = spawnSync(BINARY, [], { env, cwd: home.home, encoding: 'utf8', timeout: 30000 });
      assert.equal(result.status, 101, `${display}: ${result.stderr}`);
      assert.equal(result.stderr.trim(), line);
      assert.equal(result.stdout, '');
    }
  } finally {
    home.remove();
  }
});
