// The recording indicator on two monitors in the real program: a hotkey press
// opens one popup per monitor at its place without taking the focus from the
// user's window, the page's hide removes them, an unplugged monitor raises
// the restart notice once, and the restart brings the program back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { BINARY, invoke, makeHome, pageSetUp, recordedEvents, recordEvents, startApp, waitFor } from './lib/app.mjs';
import { dictate as dictateWords, withDictationSetup } from './lib/dictation.mjs';
import { placesOf, popupsPainted, POPUP_TITLE, shownPopups as shownPopupsOn } from './lib/popup-pages.mjs';
import { MAX_WORD_ERRORS, wordErrorRate } from './lib/spoken-wav.mjs';
import { sleep } from './lib/wait.mjs';

const SCREENSHOTS = process.env.DORVALINT_SCREENSHOTS || join(dirname(BINARY), 'e2e-screenshots');
let x;
before(async () => {
  x = await startXvfb({ width: 3840, height: 1080 });
  await run('xrandr', ['--setmonitor', 'LEFT', '1920/508x1080/286+0+0', 'screen'], x.display);
  await addRightMonitor();
  x.startClient('openbox');
  x.startClient('xcompmgr');
  await waitFor(async () => (await tryRun('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'])).includes('window id'), 10000, 'openbox');
});
after(async () => {
  await x?.stop();
});

const shownPopups = () => shownPopupsOn(x.display);

function tryRun(command, args) {
  return run(command, args, x.display).catch(() => '');
}

const addRightMonitor = () => run('xrandr', ['--setmonitor', 'RIGHT', '1920/508x1080/286+1920+0', 'none'], x.display);
const removeRightMonitor = () => run('xrandr', ['--delmonitor', 'RIGHT'], x.display);

// Another X client that holds the keyboard focus, as the user's editor would.
async function focusHolder() {
  const child = x.startClient('xmessage', ['-title', 'focus-holder', '-geometry', '500x200+700+300', 'the user is typing here']);
  const id = (await run('xdotool', ['search', '--sync', '--onlyvisible', '--name', '^focus-holder$'], x.display)).trim().split('\n')[0];
  await run('xdotool', ['windowactivate', '--sync', id], x.display);
  return { id, stop: () => child.kill('SIGKILL') };
}

const activeWindow = async () => (await tryRun('xdotool', ['getactivewindow'])).trim();
const focusedWindowName = async () => (await tryRun('xdotool', ['getwindowfocus', '-f', 'getwindowname'])).trim();

async function startWithPage(home) {
  const app = await startApp({
    display: x.display,
    home,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream' },
  });
  await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
  await app.connect();
  const page = await app.page('/index.html');
  // The page's set-up resets the back end's state: a press before it ends may be cleared.
  await pageSetUp(page);
  return { app, page };
}

// One press-and-release of the hotkey, held as a user would; the popups are
// hidden and the operation closed afterwards as the page would, so the next
// press is taken.
async function dictate(app, page, whileHeld = async () => {}) {
  const shown = app.lines.filter((l) => l.startsWith('🎯 Creating popups on ')).length;
  await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
  const pressed = Date.now();
  try {
    await waitFor(() => app.lines.filter((l) => l.startsWith('🎯 Creating popups on ')).length > shown, 10000, 'the popups').catch((e) => {
      throw new Error(`${e.message}\n${app.output()}`);
    });
    await whileHeld();
    await sleep(1300 - (Date.now() - pressed)); // a release within a second of the press is ignored
  } finally {
    await run('xdotool', ['keyup', 'ctrl+alt+v'], x.display);
  }
  assert.deepEqual(await invoke(page, 'hide_recording_popup_v2_debug'), { ok: true, value: null });
  await waitFor(async () => (await shownPopups()).length === 0, 10000, 'the popups to go');
  assert.equal((await invoke(page, 'complete_transcription_operation')).ok, true);
  await sleep(1100); // past the hotkey's debounce and the monitor reading's second
}

test('a press opens a popup on each monitor, the focus stays with the user, and the hide removes them', async () => {
  const home = makeHome();
  const { app, page } = await startWithPage(home);
  const holder = await focusHolder();
  try {
    assert.equal(await activeWindow(), holder.id);
    await dictate(app, page, async () => {
      await waitFor(async () => (await shownPopups()).length === 2, 10000, 'two shown popups');
      // Monitor 0: centred, 85 % down; monitor 1: centred, 112 pixels above its bottom.
      assert.deepEqual(placesOf(await shownPopups()), [
        { x: 915, y: 918, width: 90, height: 32 },
        { x: 2835, y: 968, width: 90, height: 32 },
      ]);
      await popupsPainted(app, 2);
      mkdirSync(SCREENSHOTS, { recursive: true });
      await run('import', ['-window', 'root', join(SCREENSHOTS, 'popups-on-two-monitors.png')], x.display);
      assert.equal(await activeWindow(), holder.id);
      assert.equal(await focusedWindowName(), 'focus-holder');
      // Above other windows, out of the taskbar, and the pointer goes through to the window below.
      const ids = (await tryRun('xdotool', ['search', '--onlyvisible', '--name', POPUP_TITLE])).trim().split('\n');
      for (const [n, id] of ids.entries()) {
        // A root screenshot leaves out windows of another depth (the popups are 32-bit), so each is taken apart.
        await run('import', ['-window', id, join(SCREENSHOTS, `popup-on-monitor-${n}.png`)], x.display);
        const states = await run('xprop', ['-id', id, '_NET_WM_STATE'], x.display);
        assert.match(states, /_NET_WM_STATE_ABOVE/);
        assert.match(states, /_NET_WM_STATE_SKIP_TASKBAR/);
      }
      await run('xdotool', ['mousemove', '960', '934'], x.display);
      const under = (await run('xdotool', ['getmouselocation', '--shell'], x.display)).match(/WINDOW=(\d+)/)[1];
      assert.ok(!ids.includes(under), `the pointer hit popup ${under}`);
    });
    assert.ok(app.lines.includes('✅ Center-bottom popup shown on monitor 1'));
    assert.ok(app.lines.includes('🧹 Background popup cleanup completed successfully'), app.output());
    assert.equal(await activeWindow(), holder.id);
    assert.equal(await focusedWindowName(), 'focus-holder');
  } finally {
    holder.stop();
    await app.stop();
    home.remove();
  }
});

test('unplugging a monitor raises the restart notice once per run', async () => {
  const home = makeHome();
  const { app, page } = await startWithPage(home);
  try {
    await recordEvents(page, ['restart-notification', 'monitor-change']);
    const events = async (name) => (await recordedEvents(page)).filter((e) => e.name === name);

    await dictate(app, page); // remembers two monitors
    await removeRightMonitor();
    await dictate(app, page);
    await waitFor(async () => (await events('restart-notification')).length === 1, 5000, 'the restart notice');
    assert.deepEqual((await events('restart-notification'))[0].payload, {
      title: 'Dorvalint - Restart Required',
      message: "Monitor disconnected. Dorvalint needs to restart to prevent a failure of its main page's web view and maintain functionality.",
      show_countdown: true,
      countdown_seconds: 10,
      buttons: ['Restart Now', 'Restart Later'],
    });
    assert.deepEqual(await invoke(page, 'is_restart_pending'), { ok: true, value: true });
    const change = (await events('monitor-change')).at(-1).payload;
    assert.deepEqual(change, {
      previous_count: 2,
      current_count: 1,
      change_type: 'disconnected',
      needs_restart: true,
      restart_reason: 'WebView2 corruption prevention for dual→single monitor transition',
    });

    // Plugged in and out again: reported, but no second notice.
    await addRightMonitor();
    await dictate(app, page);
    await removeRightMonitor();
    await dictate(app, page);
    assert.deepEqual(
      (await events('monitor-change')).map((e) => e.payload.change_type),
      ['disconnected', 'connected', 'disconnected'],
    );
    assert.equal((await events('restart-notification')).length, 1);
    assert.deepEqual(await invoke(page, 'show_restart_notification'), { ok: true, value: 'Notification already shown' });
  } finally {
    await addRightMonitor().catch(() => {});
    await app.stop();
    home.remove();
  }
});

test("the restart notice of an unplugged monitor waits for the dictation's end: the words land in the user's window", async () => {
  try {
    await withDictationSetup(x, {}, async (setup) => {
      const { app, editor } = setup;
      const first = await dictateWords(setup, x, 'please call me back tomorrow'); // remembers two monitors
      assert.equal(first.closed, true);
      await removeRightMonitor();
      await sleep(1100); // past the monitor reading's second
      const sentence = 'the meeting starts at noon';
      const result = await dictateWords(setup, x, sentence);
      const errors = wordErrorRate(sentence, result.text);
      assert.ok(errors <= MAX_WORD_ERRORS, `"${sentence}" arrived as "${result.text}" in the user's window`);
      await app.waitForLine('📢 RESTART NOTIFICATION: Sent notification to frontend for user approval', 10000);
      // Held back at the press, sent once the page had closed the operation.
      const held = app.lines.indexOf('⏳ RESTART NOTIFICATION: Held back until the dictation under way has ended');
      const completed = app.lines.lastIndexOf('✅ Frontend signaling transcription operation complete');
      const sent = app.lines.indexOf('📢 RESTART NOTIFICATION: Sent notification to frontend for user approval');
      assert.ok(held >= 0 && held < completed && completed < sent, app.output());
      // The question is asked now, when it takes no dictation with it (the picture shows it).
      const question = await waitFor(async () => (await tryRun('xdotool', ['search', '--onlyvisible', '--name', '^Dorvalint$'])).trim(), 10000, 'the question');
      mkdirSync(SCREENSHOTS, { recursive: true });
      await run('import', ['-window', 'root', join(SCREENSHOTS, 'restart-question-after-dictation.png')], x.display);
      assert.equal(editor.text(), result.text, 'nothing more reached the window');
      // It leaves the keyboard with the user: what they type on, Enter included, goes to their window.
      await run('xdotool', ['type', '--delay', '40', ' and more'], x.display);
      await run('xdotool', ['key', 'Return'], x.display);
      const typed = await editor.waitForText((t) => t === `${result.text} and more\n`, 10000);
      assert.equal(typed, `${result.text} and more\n`, "the keys reached the user's window");
      assert.equal(await focusedWindowName(), 'Dorvalint test editor');
      assert.ok((await tryRun('xdotool', ['search', '--onlyvisible', '--name', '^Dorvalint$'])).includes(question), 'the question is still asked');
      assert.ok(!app.lines.includes('🔄 Restarting Dorvalint'), app.output());
    });
  } finally {
    await addRightMonitor().catch(() => {});
  }
});

test('trigger_app_restart stops the worker and brings the program back with its web storage', async () => {
  const home = makeHome();
  const { app, page } = await startWithPage(home);
  const starts = () => app.lines.filter((l) => l === '🚀 Dorvalint backend initializing...').length;
  try {
    assert.equal((await invoke(page, 'preload_whisper_model', { modelName: 'base' })).ok, true);
    await page
      .evaluate(() => {
        localStorage.setItem('restart-check', 'kept');
        window.__DORVALINT_BRIDGE__.invoke('trigger_app_restart', {});
      })
      .catch(() => {}); // the page may be gone before the evaluation answers
    await waitFor(() => starts() === 2, 30000, 'the second run');
    assert.ok(app.lines.includes('✅ Whisper service terminated for restart'), app.output());
    assert.ok(app.lines.includes('🔄 Restarting Dorvalint'));
    assert.equal(app.proc.exitCode, null); // the same process, started again
    assert.ok(!app.errLines.some((l) => l.includes('single-instance socket')), app.errLines.join('\n'));

    await app.browser.close().catch(() => {});
    app.browser = null;
    await app.connect();
    const again = await app.page('/index.html');
    assert.equal(await again.evaluate(() => localStorage.getItem('restart-check')), 'kept');
    // A new run: the notice may go out again.
    assert.deepEqual(await invoke(again, 'is_restart_pending'), { ok: true, value: false });
    assert.deepEqual(await invoke(again, 'get_auto_restart_enabled'), { ok: true, value: true });
  } finally {
    await app.stop();
    home.remove();
  }
});
