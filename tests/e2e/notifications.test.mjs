// What the user is told outside the main window, in the real program with a
// notification service on a private session bus: every dictation that ends
// without its text pasted while the main window is hidden (and none for a
// paste, none while the window shows the notice itself), a press refused
// while the last dictation is still being transcribed, a hotkey another
// client holds at the start (and, with no service, the tray icon's message);
// and a termination signal during a transcription, which lets the dictation
// finish before the program ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { invoke, makeHome, startApp, waitFor } from './lib/app.mjs';
import { dictate, operationOpen, withDictationSetup } from './lib/dictation.mjs';
import { brokenSpeechRuntime } from './lib/broken-runtime.mjs';
import { holdElsewhere as holdElsewhereOn } from './lib/keyboard.mjs';
import { startNotificationService } from './lib/notifications.mjs';
import { startSessionBus } from './lib/session-bus.mjs';
import { assertHeard } from './lib/spoken-wav.mjs';
import { sleep } from './lib/wait.mjs';

const ROOT = resolve(new URL('../..', import.meta.url).pathname);
const SLOW_ENGINE = join(ROOT, 'tests/e2e/fixtures/slow-engine');
const REFUSED_PRESS = 'Still transcribing your last dictation — this press was not recorded';
const TRANSCRIPTION_REQUEST = '📞 TRANSCRIPTION REQUEST: Ensuring service';

let x;
before(async () => {
  x = await startXvfb({ width: 1920, height: 1080 });
});
after(async () => {
  await x?.stop();
});

// The program with the road's set-up and the notification service, each test
// in a home of its own, the main window hidden in the tray unless `shown`.
// With `slowEngine` every transcription first waits `setup.engineDelay(seconds)`.
async function withNotifiedDictation({ env = {}, slowEngine = false, shown = false } = {}, fn) {
  const notifications = await startNotificationService();
  const delayFile = (home) => join(home.home, 'engine-delay');
  const engine = (home) => (slowEngine ? { PYTHONPATH: SLOW_ENGINE, DORVALINT_TEST_ENGINE_DELAY_FILE: delayFile(home) } : {});
  try {
    await withDictationSetup(x, { env: (home) => ({ ...notifications.env, ...engine(home), ...env }) }, async (setup, home) => {
      setup.engineDelay = (seconds) => writeFileSync(delayFile(home), String(seconds));
      if (!shown) assert.deepEqual(await invoke(setup.page, 'hide_main_window'), { ok: true, value: null });
      await fn(setup, notifications);
    });
  } finally {
    await notifications.stop();
  }
}

// A dictation that pastes nothing: its notification, and no other.
async function assertOneNotification(setup, notifications, pattern) {
  const [body] = await notifications.waitForCount(1, 60000);
  assert.match(body, pattern);
  await waitFor(async () => (await operationOpen(setup.page)) === false, 10000, 'the operation closed');
  // A second notification for the same dictation would come by now.
  await sleep(2000);
  assert.deepEqual(notifications.bodies(), [body]);
  assert.equal(notifications.shown()[0].summary, 'Dorvalint');
}

test('a dictation with nothing to hear, main window hidden: one notification "No speech was recognised"', async () => {
  await withNotifiedDictation({}, async (setup, notifications) => {
    const result = await dictate(setup, x, ' ', { expectText: false });
    assert.equal(result.text, '');
    await assertOneNotification(setup, notifications, /^No speech was recognised$/);
  });
});

test('a broken speech runtime, main window hidden: one notification "Transcription failed: …"', async () => {
  const runtime = brokenSpeechRuntime();
  try {
    await withNotifiedDictation({ env: { DORVALINT_RESOURCE_DIR: runtime.resources } }, async (setup, notifications) => {
      const result = await dictate(setup, x, 'the weather is nice and warm', { expectText: false });
      assert.equal(result.text, '');
      await assertOneNotification(setup, notifications, /^Transcription failed: ./);
    });
  } finally {
    runtime.remove();
  }
});

test('Ctrl and Alt held past the paste wait, main window hidden: one notification "Nothing was pasted: …"', async () => {
  await withNotifiedDictation({}, async (setup, notifications) => {
    const result = await dictate(setup, x, 'the meeting starts at noon', { expectText: false, modifiersHeldMs: 17000, modifiersHeldFromPasteWait: true });
    assert.equal(result.textWhileHeld, '');
    await assertOneNotification(setup, notifications, /^Nothing was pasted: Ctrl and Alt were still held after 15 s/);
  });
});

test('silence held past the 30 s limit, main window hidden: one notification "Recording stopped at the 30 s limit. No speech…"', async () => {
  await withNotifiedDictation({}, async (setup, notifications) => {
    const result = await dictate(setup, x, ' ', { expectText: false, holdMs: 33000, silenceAfter: 40 });
    assert.equal(result.text, '');
    await assertOneNotification(setup, notifications, /^Recording stopped at the 30 s limit\. No speech was recognised\./);
  });
});

test('a 40 s hold, main window hidden: the first 30 s are pasted, and one notification says the rest was not recorded', async () => {
  await withNotifiedDictation({}, async (setup, notifications) => {
    const sentence = 'please call me back tomorrow';
    const result = await dictate(setup, x, sentence, { holdMs: 40000, silenceAfter: 45, waitMs: 60000 });
    assertHeard(sentence, result.text, 'the first 30 s');
    await assertOneNotification(setup, notifications, /^Recording stopped at the 30 s limit: the text of the first 30 s was pasted\./);
  });
});

test('the microphone gone while the keys are held, main window hidden: one notification "No audio was recorded"', async () => {
  await withNotifiedDictation({}, async (setup, notifications) => {
    const { page } = setup;
    // Every microphone stream the page opens from here on, so the test can end them as a device that goes away.
    await page.evaluate(() => {
      const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      window.__streams = [];
      navigator.mediaDevices.getUserMedia = async (constraints) => {
        const stream = await open(constraints);
        window.__streams.push(stream);
        return stream;
      };
    });
    const result = await dictate(setup, x, 'please call me back tomorrow', {
      expectText: false,
      whileHeld: () => page.evaluate(() => window.__streams.forEach((s) => s.getTracks().forEach((t) => t.stop()))),
    });
    assert.equal(result.text, '');
    await assertOneNotification(setup, notifications, /^No audio was recorded$/);
  });
});

test("the main page's renderer killed while the keys are held: the back end's notification says the recording was not transcribed", async () => {
  await withNotifiedDictation({}, async (setup, notifications) => {
    const { app, page } = setup;
    // The page is gone: nothing is asked of it after the release.
    const result = await dictate(setup, x, 'please call me back tomorrow', {
      expectText: false,
      untilText: true,
      whileHeld: async () => {
        const session = await page.context().newCDPSession(page);
        session.send('Page.crash').catch(() => {}); // answered only once the target is gone
        await app.waitForLine("⚠️ The page of window 'main' lost its render process", 10000);
      },
    });
    assert.equal(result.text, '');
    const [body] = await notifications.waitForCount(1, 30000);
    assert.match(body, /This recording was not transcribed\.$/);
    await app.waitForLine("🔄 Loading the page of window 'main' again", 20000);
    await sleep(2000);
    assert.deepEqual(notifications.bodies(), [body]);
  });
});

test('a dictation that pastes gives no notification, nor one that pastes nothing while the main window shows its notice', async () => {
  await withNotifiedDictation({ shown: true }, async (setup, notifications) => {
    const silent = await dictate(setup, x, ' ', { expectText: false });
    assert.equal(silent.text, '');
    await setup.app.waitForLine('📝 Dictation notice shown in the main window: No speech was recognised', 60000);

    assert.deepEqual(await invoke(setup.page, 'hide_main_window'), { ok: true, value: null });
    const sentence = 'the meeting starts at noon';
    const pasted = await dictate(setup, x, sentence);
    assertHeard(sentence, pasted.text, 'the pasted dictation');
    assert.equal(pasted.closed, true);
    await sleep(2000);
    assert.deepEqual(notifications.bodies(), []);
  });
});

test('a press during a 5 s transcription is refused with one notification, and the first text still arrives once', async () => {
  await withNotifiedDictation({ slowEngine: true }, async (setup, notifications) => {
    const { app } = setup;
    setup.engineDelay(5);
    const requests = app.count(TRANSCRIPTION_REQUEST);
    const sentence = 'please call me back tomorrow';
    const first = dictate(setup, x, sentence, { waitMs: 40000 });
    await waitFor(() => app.count(TRANSCRIPTION_REQUEST) > requests, 40000, "the first dictation's transcription");
    // Held well past the server's auto-repeat delay: one press for all its repeats.
    await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
    await sleep(1500);
    await run('xdotool', ['keyup', 'v', 'alt', 'ctrl'], x.display);
    const result = await first;
    assertHeard(sentence, result.text, 'the first dictation');
    assert.equal(result.text, result.firstText, 'pasted once');
    assert.equal(app.count('⚠️ Global operation already in progress, ignoring hotkey PRESS event'), 1);
    assert.deepEqual(await notifications.waitForCount(1), [REFUSED_PRESS]);
    await sleep(2000);
    assert.deepEqual(notifications.bodies(), [REFUSED_PRESS]);
  });
});

const holdElsewhere = (combination) => holdElsewhereOn(x.display, combination);

test('Ctrl+Alt+V held by another client at the start: one notification that names Settings', async () => {
  const holder = await holdElsewhere('ctrl+alt+v');
  const home = makeHome();
  const notifications = await startNotificationService();
  const app = await startApp({ display: x.display, home, env: notifications.env });
  try {
    await app.waitForLine('✅ System tray initialized');
    const [body] = await notifications.waitForCount(1);
    assert.match(body, /^The hotkey Ctrl\+Alt\+V could not be registered.*Settings/);
    await sleep(3000);
    assert.deepEqual(notifications.bodies(), [body]);
  } finally {
    await app.stop();
    holder.release();
    await notifications.stop();
    home.remove();
  }
});

// A tray host at the bottom right, clear of the main window.
function startTrayHost() {
  const args = ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '64', '--heighttype', 'pixel', '--height', '32'];
  return x.startClient('trayer', [...args, '--SetDockType', 'false', '--expand', 'false']);
}

test('with no notification service on the session bus, the tray icon shows the message', async () => {
  const holder = await holdElsewhere('ctrl+alt+v');
  const tray = startTrayHost();
  const home = makeHome();
  const bus = await startSessionBus();
  try {
    await waitFor(() => run('xdotool', ['search', '--class', 'trayer'], x.display).catch(() => ''), 10000, 'the tray host');
    const app = await startApp({ display: x.display, home, env: { DBUS_SESSION_BUS_ADDRESS: bus.address } });
    try {
      await app.waitForLine('🔔 Notification shown on the tray icon (no notification service', 20000);
      if (process.env.DORVALINT_SCREENSHOTS) {
        await sleep(1000);
        await run('import', ['-window', 'root', join(process.env.DORVALINT_SCREENSHOTS, 'tray-message.png')], x.display);
      }
    } finally {
      await app.stop();
    }
  } finally {
    tray.kill('SIGKILL');
    holder.release();
    await bus.stop();
    home.remove();
  }
});

// The program's processes and their descendants, as the system lists them now.
function descendants(pid) {
  const table = execFileSync('ps', ['-e', '-o', 'pid=,ppid=']).toString().trim().split('\n');
  const children = new Map();
  for (const row of table) {
    const [child, parent] = row.trim().split(/\s+/).map(Number);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(child);
  }
  const found = [];
  const walk = (p) => (children.get(p) ?? []).forEach((c) => (found.push(c), walk(c)));
  walk(pid);
  return found;
}

const alive = (pid) => {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
};

// Each signal to the program's process, as `kill` sends it; Ctrl+C's SIGINT
// to its whole process group, as a terminal sends it; and a SIGTERM or SIGHUP
// to the whole group, as a session's end sends it, which ends the web
// engine's renderers too: the back end then pastes the lost page's recording
// itself, from the worker's answer to the page's own request.
const SIGNALS = [
  ['SIGTERM', 'SIGTERM', false],
  ['SIGINT', 'SIGINT', false],
  ['SIGHUP', 'SIGHUP', false],
  ["Ctrl+C's SIGINT to the process group", 'SIGINT', true],
  ["a session end's SIGTERM to the process group", 'SIGTERM', true, { pageLost: true }],
  ["a session end's SIGHUP to the process group", 'SIGHUP', true, { pageLost: true }],
];
const seconds = 6;
for (const [what, signal, toGroup, { pageLost = false } = {}] of SIGNALS) {
  test(`${what} 1.5 s into a ${seconds} s transcription: the text arrives, then the program ends and leaves no process behind`, async () => {
    await withNotifiedDictation({ slowEngine: true }, async (setup) => {
      const { app } = setup;
      setup.engineDelay(seconds);
      const requests = app.count(TRANSCRIPTION_REQUEST);
      const sentence = 'please call me back tomorrow';
      const dictation = dictate(setup, x, sentence, { waitMs: 30000, untilText: true });
      await waitFor(() => app.count(TRANSCRIPTION_REQUEST) > requests, 40000, 'the transcription');
      await sleep(1500);
      const processes = descendants(app.proc.pid);
      assert.ok(processes.length > 0, 'the program has its web engine and speech processes');
      process.kill(toGroup ? -app.proc.pid : app.proc.pid, signal);
      const result = await dictation;
      assertHeard(sentence, result.text, `the dictation under ${signal}`);
      // Within the program's own bound of 10 s, with room for its orderly end.
      const ended = await Promise.race([app.exited, sleep(15000).then(() => undefined)]);
      assert.ok(ended, `the program still runs after ${signal}:\n${app.output()}`);
      assert.equal(ended.code, 0);
      await waitFor(() => processes.every((p) => !alive(p)), 10000, `the program's processes ${processes} to end`);
      assert.ok(
        app.lines.some((l) => l.includes(`${signal} received while a dictation is being transcribed`)),
        app.output(),
      );
      if (pageLost)
        assert.ok(
          app.lines.some((l) => l.includes('♻️ The persistent worker already transcribed this recording')),
          app.output(),
        );
    });
  });
}

test('SIGTERM while only recording ends the program at once, as before', async () => {
  await withNotifiedDictation({}, async (setup) => {
    const { app } = setup;
    await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
    try {
      await app.waitForLine('🚀 Recording started', 10000);
      process.kill(app.proc.pid, 'SIGTERM');
      const ended = await Promise.race([app.exited, sleep(5000).then(() => undefined)]);
      assert.ok(ended, 'the program ended');
      assert.ok(
        app.lines.some((l) => l.includes('🛑 SIGTERM received - quitting')),
        app.output(),
      );
    } finally {
      await run('xdotool', ['keyup', 'v', 'alt', 'ctrl'], x.display);
    }
  });
});
