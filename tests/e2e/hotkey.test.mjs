// The global hotkey in the real program under its own X server: holding it,
// a paste while its letter is still held, a combination another X client
// holds, changing it, its file across a restart, and combinations that would
// take the user's typing refused.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { makeHome, startApp, invoke, pageSetUp, recordEvents, recordedEvents, waitFor } from './lib/app.mjs';
import { focusedTextField } from './lib/text-field.mjs';
import { startTextWindow } from './lib/text-window.mjs';
import { holdElsewhere } from './lib/keyboard.mjs';
import { sleep } from './lib/wait.mjs';

const RECORDING_EVENTS = ['start-recording', 'stop-and-paste'];
let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

async function startWithPage(home) {
  const app = await startApp({ display: x.display, home });
  await app.waitForLine('✅ System tray initialized');
  await app.connect();
  const page = await app.page('/index.html');
  await pageSetUp(page);
  await recordEvents(page, RECORDING_EVENTS);
  return { app, page };
}

async function withApp(fn, { home = makeHome(), keepHome = false } = {}) {
  const { app, page } = await startWithPage(home);
  try {
    await fn(app, page, home);
  } finally {
    await app.stop();
    if (!keepHome) home.remove();
  }
}

// Holds the keys as a user would, long past the server's auto-repeat delay
// (a repeat's wrong events come while they are held), and answers the
// recording events the page received, once a recording they started has
// been ended by their release too.
async function hold(page, combination, ms = 1500) {
  const before = (await recordedEvents(page)).length;
  const since = async () => (await recordedEvents(page)).slice(before).map((e) => e.name);
  await run('xdotool', ['keydown', combination], x.display);
  await sleep(ms);
  await run('xdotool', ['keyup', combination], x.display);
  return waitFor(
    async () => {
      const names = await since();
      return (!names.includes('start-recording') || names.includes('stop-and-paste')) && names;
    },
    10000,
    `the release of ${combination} to end its recording`,
  );
}

test('holding Ctrl+Alt+V for 1.5 s gives exactly one start and one stop', async () => {
  await withApp(async (app, page) => {
    await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
    assert.deepEqual(await invoke(page, 'is_hotkey_registered'), { ok: true, value: true });
    assert.deepEqual(await hold(page, 'ctrl+alt+v'), RECORDING_EVENTS);
    for (const e of await recordedEvents(page)) assert.equal(e.payload, null);
  });
});

const pressesLogged = (app) => app.lines.filter((l) => l.startsWith('🔥 Global shortcut event:') && l.includes('state: Pressed')).length;

// Ctrl and Alt let go of first and V still down when the text is ready (as
// after a click on Stop or the safety stop): while V is down our grab of it
// takes every key the server is sent, the paste's own too.
test('with V still held after Ctrl and Alt went up the paste waits for V, and its auto-repeat starts nothing', async () => {
  await withApp(async (app, page) => {
    await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
    const text = 'held letter, then pasted';
    const field = await focusedTextField(x.display);
    const eventsBefore = (await recordedEvents(page)).length;
    try {
      await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
      await waitFor(async () => (await recordedEvents(page)).length > eventsBefore, 5000, 'the recording to start');
      let answered;
      const answer = invoke(page, 'copy_to_clipboard_and_paste', { text }).then((a) => (answered = a));
      await app.waitForLine('📋 Backend: Copying to clipboard and pasting:');
      await run('xdotool', ['keyup', 'alt', 'ctrl'], x.display);
      // V alone, long past the server's auto-repeat delay.
      await sleep(1500);
      assert.equal(answered, undefined, 'the paste waits while V is held');
      assert.equal(app.count('✅ Backend: Text copied and pasted successfully'), 0, app.output());
      assert.deepEqual(field.texts, [], 'nothing arrives while V is held');
      await run('xdotool', ['keyup', 'v'], x.display);
      assert.deepEqual(await answer, { ok: true, value: null });
      await waitFor(() => field.texts.length > 0, 5000, 'the pasted text in the field');
      await sleep(500); // a second paste, or a letter of V's repeats, would have arrived by now
      assert.deepEqual(field.texts, [text]);
      // The user's one press: neither V's repeats nor our own keys started anything.
      assert.deepEqual(
        (await recordedEvents(page)).slice(eventsBefore).map((e) => e.name),
        RECORDING_EVENTS,
      );
      assert.equal(pressesLogged(app), 1, app.output());
    } finally {
      await run('xdotool', ['keyup', 'ctrl+alt+v'], x.display).catch(() => {});
      field.kill();
    }
  });
});

test('a combination another X client holds is taken; the old hotkey keeps working', async () => {
  const other = await holdElsewhere(x.display, 'ctrl+alt+k');
  try {
    await withApp(async (app, page) => {
      const combo = { modifiers: ['ctrl', 'alt'], key: 'k' };
      assert.deepEqual(await invoke(page, 'test_hotkey_availability', combo), { ok: true, value: false });
      // A free one is available, and testing it leaves the hotkey alone.
      assert.deepEqual(await invoke(page, 'test_hotkey_availability', { modifiers: ['ctrl', 'alt'], key: 'j' }), { ok: true, value: true });
      const update = await invoke(page, 'update_global_hotkey', combo);
      assert.equal(update.ok, false);
      assert.match(update.error, /^Failed to register new hotkey: /);
      const current = await invoke(page, 'get_current_hotkey');
      assert.deepEqual(current.value, { modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' });
      assert.deepEqual(await invoke(page, 'is_hotkey_registered'), { ok: true, value: true });
      assert.deepEqual(await hold(page, 'ctrl+alt+v'), RECORDING_EVENTS);
    });
  } finally {
    other.release();
  }
});

test('with Ctrl+Alt+V held elsewhere the program starts without a hotkey and says so', async () => {
  const other = await holdElsewhere(x.display, 'ctrl+alt+v');
  try {
    await withApp(async (app, page) => {
      await app.waitForLine('❌ Failed to register global shortcut Ctrl+Alt+V: ');
      await app.waitForLine('⚠️ Hotkey conflict detected! Please change the hotkey in Settings.');
      await app.waitForLine('💡 You can still use the Voice Test button');
      assert.deepEqual(await invoke(page, 'is_hotkey_registered'), { ok: true, value: false });
    });
  } finally {
    other.release();
  }
});

test('a new hotkey replaces the old one and survives a restart', async () => {
  const home = makeHome();
  try {
    await withApp(
      async (app, page) => {
        assert.deepEqual(await invoke(page, 'update_global_hotkey', { modifiers: ['ctrl', 'shift'], key: 'r' }), { ok: true, value: true });
        await app.waitForLine('✅ Successfully updated global hotkey to: Ctrl+Shift+R');
        assert.deepEqual(await hold(page, 'ctrl+alt+v'), []); // the old keys do nothing now
        assert.deepEqual(await hold(page, 'ctrl+shift+r'), RECORDING_EVENTS);
      },
      { home, keepHome: true },
    );
    const file = readFileSync(join(home.env.XDG_CONFIG_HOME, 'Dorvalint', 'hotkey_config.json'), 'utf8');
    assert.equal(file, '{\n  "modifiers": [\n    "ctrl",\n    "shift"\n  ],\n  "key": "r",\n  "display_name": "Ctrl+Shift+R"\n}');

    await withApp(
      async (app, page) => {
        await app.waitForLine('✅ Global shortcut registered: Ctrl+Shift+R');
        const current = await invoke(page, 'get_current_hotkey');
        assert.deepEqual(current.value, { modifiers: ['ctrl', 'shift'], key: 'r', display_name: 'Ctrl+Shift+R' });
        assert.deepEqual(await hold(page, 'ctrl+shift+r'), RECORDING_EVENTS);
      },
      { home, keepHome: true },
    );
  } finally {
    home.remove();
  }
});

const MODIFIER_REQUIRED = 'At least one modifier key (Ctrl, Alt, Shift or Super) is required for safety';
const SHIFT_NOT_ENOUGH = 'Shift alone is not enough for safety: add Ctrl, Alt or Super';

// Typing into another program's window arrives there as typed, and starts nothing.
async function typingArrives(app, page) {
  const editor = await startTextWindow(x.display);
  try {
    const before = (await recordedEvents(page)).length;
    const pressesBefore = pressesLogged(app);
    editor.focus();
    await run('xdotool', ['type', '--delay', '60', 'aaa AAA'], x.display);
    assert.equal(await editor.waitForText((t) => t === 'aaa AAA', 10000), 'aaa AAA');
    assert.deepEqual((await recordedEvents(page)).slice(before), []);
    assert.equal(pressesLogged(app), pressesBefore, app.output());
  } finally {
    editor.stop();
  }
}

test("a hotkey without a modifier, or with Shift alone and a letter, is refused and its keys stay the user's", async () => {
  await withApp(async (app, page) => {
    await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
    for (const [combo, error] of [
      [{ modifiers: [], key: 'a' }, MODIFIER_REQUIRED],
      [{ modifiers: [], key: 'f5' }, MODIFIER_REQUIRED],
      [{ modifiers: ['shift'], key: 'a' }, SHIFT_NOT_ENOUGH],
    ]) {
      assert.deepEqual(await invoke(page, 'update_global_hotkey', combo), { ok: false, error }, JSON.stringify(combo));
    }
    const current = await invoke(page, 'get_current_hotkey');
    assert.deepEqual(current.value, { modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' });
    assert.equal(app.count('✅ Successfully updated global hotkey'), 0, app.output());
    await typingArrives(app, page);
    assert.deepEqual(await hold(page, 'ctrl+alt+v'), RECORDING_EVENTS);
  });
});

test("a hotkey file naming a key without a modifier counts as corrupt: the default hotkey, and typing stays the user's", async () => {
  const home = makeHome();
  const folder = join(home.env.XDG_CONFIG_HOME, 'Dorvalint');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'hotkey_config.json'), JSON.stringify({ modifiers: [], key: 'a', display_name: 'A' }));
  try {
    await withApp(
      async (app, page) => {
        await app.waitForLine(`⚠️ Failed to parse hotkey config: ${MODIFIER_REQUIRED}, using default`);
        await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
        const current = await invoke(page, 'get_current_hotkey');
        assert.deepEqual(current.value, { modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' });
        await typingArrives(app, page);
        assert.deepEqual(await hold(page, 'ctrl+alt+v'), RECORDING_EVENTS);
      },
      { home, keepHome: true },
    );
  } finally {
    home.remove();
  }
});
