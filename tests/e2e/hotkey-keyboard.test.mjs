// The hotkey and the keyboard around it, in the real program with real
// dictations: a layout change moves V to another key and the hotkey goes with
// it; a hotkey another X client holds at the start is shown as not registered
// in the Record tab and taken within seconds once that client ends.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { invoke, recordedEvents, recordEvents, waitFor } from './lib/app.mjs';
import { dictate, operationOpen, withDictationSetup } from './lib/dictation.mjs';
import { holdElsewhere, keycodeOf, lockGroup, setLayout } from './lib/keyboard.mjs';
import { SCREENSHOTS, clickOnScreen, pageText, resizeWindow, waitForMainView, waitForText } from './lib/page-ui.mjs';
import { assertHeard } from './lib/spoken-wav.mjs';
import { sleep } from './lib/wait.mjs';

const RECORDING_EVENTS = ['start-recording', 'stop-and-paste'];
const NOT_REGISTERED = '⚠️ Ctrl+Alt+V is not registered: another program may be using it';

let x;
before(async () => {
  x = await startXvfb({ width: 1920, height: 1080 });
});
after(async () => {
  await x?.stop();
});

async function withDictation(fn) {
  try {
    await withDictationSetup(x, {}, async (setup) => {
      await recordEvents(setup.page, RECORDING_EVENTS);
      await fn(setup);
    });
  } finally {
    await setLayout(x.display, ['us']);
  }
}

const pressesIn = (lines) => lines.filter((l) => l.startsWith('🔥 Global shortcut event:') && l.includes('state: Pressed')).length;

// Ctrl+Alt with the key of that code held as a user holds it, once the last
// operation has closed; answers where the program's output stood at the press.
async function holdCode({ app, page }, code) {
  await waitFor(async () => (await operationOpen(page)) === false, 30000, 'the last operation to close');
  await sleep(1100); // past the hotkey's debounce of the last release
  const mark = app.lines.length;
  await run('xdotool', ['keydown', `ctrl+alt+${code}`], x.display);
  await sleep(1500); // past the server's auto-repeat delay
  await run('xdotool', ['keyup', `ctrl+alt+${code}`], x.display);
  return mark;
}

// The key that carried V before the change starts nothing; the key that
// carries it now starts one recording.
async function assertHotkeyOn(setup, { now, before }) {
  const { app, page } = setup;
  const events = (await recordedEvents(page)).length;
  const start = app.lines.length;
  if (before !== undefined) await holdCode(setup, before);
  const atNow = await holdCode(setup, now);
  await waitFor(async () => (await recordedEvents(page)).length >= events + 2, 10000, `a recording from key code ${now}`);
  assert.equal(pressesIn(app.lines.slice(start, atNow)), 0, `key code ${before} started a recording:\n${app.output()}`);
  assert.equal(pressesIn(app.lines.slice(atNow)), 1, app.output());
  assert.deepEqual(
    (await recordedEvents(page)).slice(events).map((e) => e.name),
    RECORDING_EVENTS,
  );
}

test('after a layout change the hotkey is on the key that types V and not on the one that did, both ways, and a dictation arrives', async () => {
  await withDictation(async (setup) => {
    const { app, editor } = setup;
    await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
    const usV = await keycodeOf(x.display, 'v');
    const first = await dictate(setup, x, 'please call me back tomorrow');
    assertHeard('please call me back tomorrow', first.text, 'before the change');

    await setLayout(x.display, ['us', '-variant', 'dvorak']);
    const dvorakV = await keycodeOf(x.display, 'v');
    assert.notEqual(dvorakV, usV);
    assert.equal(await keycodeOf(x.display, 'k'), usV, 'dvorak types k where v was');
    await app.waitForLine(`⌨️ Keyboard changed: ctrl+alt+v now on key code ${dvorakV}`, 10000);
    editor.clear();
    await assertHotkeyOn(setup, { now: dvorakV, before: usV });
    // The held-key wait and the paste keystroke follow the change too.
    const sentence = 'the meeting starts at noon';
    const result = await dictate(setup, x, sentence);
    assertHeard(sentence, result.text, 'on dvorak');
    assert.equal(result.text, result.firstText, 'pasted once');

    await setLayout(x.display, ['us']);
    assert.equal(await keycodeOf(x.display, 'v'), usV);
    await app.waitForLine(`⌨️ Keyboard changed: ctrl+alt+v now on key code ${usV}`, 10000);
    await assertHotkeyOn(setup, { now: usV, before: dvorakV });

    // Two layouts, the second group locked (a Russian keyboard switched to):
    // the keys stay where they are and so does the grab.
    await setLayout(x.display, ['-layout', 'us,ru']);
    assert.equal(await keycodeOf(x.display, 'v'), usV);
    await lockGroup(x.display, 1);
    try {
      await assertHotkeyOn(setup, { now: usV });
    } finally {
      await lockGroup(x.display, 0);
    }
  });
});

test('with Ctrl+Alt+V held by another client at the start the Record tab says so; once it ends the hotkey works within seconds', async () => {
  const other = await holdElsewhere(x.display, 'ctrl+alt+v');
  try {
    await withDictation(async (setup) => {
      const { app, page } = setup;
      await app.waitForLine('❌ Failed to register global shortcut Ctrl+Alt+V: ctrl+alt+v is already registered by another program');
      await waitForMainView(page);
      await waitForText(page, NOT_REGISTERED);
      const text = await pageText(page);
      assert.ok(!text.includes('Hold Ctrl+Alt+V to start'), text);
      assert.ok(text.includes('Dorvalint takes it as soon as it is free. Until then, choose another hotkey in Settings, or record with the button.'), text);
      mkdirSync(SCREENSHOTS, { recursive: true });
      for (const [width, height] of [
        [1280, 800],
        [1920, 1080],
      ]) {
        await resizeWindow(page, invoke, width, height);
        // Drawn at the new size before the screen is read.
        await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        await run('import', ['-window', 'root', join(SCREENSHOTS, `record-tab-hotkey-not-registered-${width}x${height}.png`)], x.display);
      }
      // The way to another: the hotkey editor, which says the same.
      await clickOnScreen(page, x.display, '.hotkey-missing button', 'Choose another hotkey');
      await waitForText(page, '⌨️ Hotkey Configuration');
      await waitForText(page, '✗ Hotkey is not registered');
      await clickOnScreen(page, x.display, '.tab-button', 'Record');
      await waitForText(page, NOT_REGISTERED);

      await other.release();
      await waitFor(async () => (await invoke(page, 'is_hotkey_registered')).value === true, 10000, 'the hotkey to be registered');
      await waitForText(page, 'Hold Ctrl+Alt+V to start', 10000);
      assert.ok(!(await pageText(page)).includes(NOT_REGISTERED));
      const sentence = 'please call me back tomorrow';
      const result = await dictate(setup, x, sentence);
      assertHeard(sentence, result.text, 'once the other client ended');
      // One line for the refusal; the retries that followed were quiet.
      const all = [...app.lines, ...app.errLines];
      assert.equal(all.filter((l) => l.includes('Failed to register global shortcut')).length, 1, all.join('\n'));
      assert.equal(all.filter((l) => l.includes('already registered by another program')).length, 1, all.join('\n'));
      assert.equal(app.count('✅ Global shortcut ctrl+alt+v registered: its keys are free now'), 1, app.output());
    });
  } finally {
    await other.release();
  }
});
