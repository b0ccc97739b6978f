// A dictation into another program's window that a real click on our own
// window ended (the Record tab's Stop while the hotkey is held), under a
// window manager: the click takes the focus to our main window, and the text
// still goes to the window the hotkey was pressed in. When that window was
// closed meanwhile the text is left on the clipboard and the page says so.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb, run } from './lib/xserver.mjs';
import { waitFor } from './lib/app.mjs';
import { dictate, operationOpen, withDictationSetup } from './lib/dictation.mjs';
import { MAX_WORD_ERRORS, wordErrorRate } from './lib/spoken-wav.mjs';
import { clipboardBytes } from './lib/xclip.mjs';
import { clickLikeAUser, notices, recordNotices, waitForNotice } from './lib/page-ui.mjs';

const PASTED = '✅ Backend: Text copied and pasted successfully';

let x;
before(async () => {
  x = await startXvfb({ width: 1920, height: 1080 });
  x.startClient('openbox');
  await waitFor(async () => (await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], x.display).catch(() => '')).includes('window id'), 10000, 'openbox');
});
after(async () => {
  await x?.stop();
});

function withDictation(fn) {
  return withDictationSetup(x, {}, async (setup) => {
    await recordNotices(setup.page);
    await fn(setup);
  });
}

const recordLabel = (page) => page.evaluate(() => document.querySelector('.record-label')?.textContent ?? '');
const activeWindow = async () => Number((await run('xdotool', ['getactivewindow'], x.display).catch(() => '0')).trim());

// The user's click on Stop, which takes the focus to our main window.
async function clickStop(page) {
  await waitFor(async () => (await recordLabel(page)) === 'Click to Stop', 5000, 'the button to offer Stop');
  const main = await clickLikeAUser(x.display, page, '.record-button');
  await waitFor(async () => (await recordLabel(page)) !== 'Click to Stop', 5000, 'the recording to end at the click');
  // The click took the focus to our window, as it does for a user.
  await waitFor(async () => (await activeWindow()) === main, 5000, 'the main window to have the focus after the click');
  return main;
}

test("a real click on the Record tab's Stop while the hotkey is held: the text goes to the window the hotkey was pressed in", async () => {
  await withDictation(async (setup) => {
    const { app, page, editor } = setup;
    const sentence = 'please call me back tomorrow';
    let main;
    const result = await dictate(setup, x, sentence, {
      whileHeld: async () => {
        main = await clickStop(page);
      },
    });
    const errors = wordErrorRate(sentence, result.text);
    assert.ok(errors <= MAX_WORD_ERRORS, `"${sentence}" arrived in the editor as "${result.text}"\n${app.output()}`);
    assert.equal(result.text, result.firstText, 'pasted once');
    assert.equal(result.closed, true, 'the operation is closed');
    assert.equal(app.count(PASTED), 1);
    assert.notEqual(await activeWindow(), main, 'the focus is back in the editor');
    assert.deepEqual(
      (await notices(page)).filter((n) => n.startsWith('Nothing was pasted')),
      [],
    );

    // The next dictation, with no click, goes where the focus is, as always.
    editor.focus();
    const next = 'the meeting starts at noon';
    const second = await dictate(setup, x, next);
    assert.ok(wordErrorRate(next, second.text) <= MAX_WORD_ERRORS, `"${next}" arrived as "${second.text}"`);
  });
});

test('the window the hotkey was pressed in is closed before the paste: nothing goes to our window, the text stays on the clipboard', async () => {
  await withDictation(async (setup) => {
    const { app, page, editor } = setup;
    const sentence = 'the weather is nice and warm';
    await dictate(setup, x, sentence, {
      expectText: false,
      whileHeld: async () => {
        await clickStop(page);
        editor.stop();
      },
    });
    await waitFor(async () => (await operationOpen(page)) === false, 20000, 'the operation to close');
    await waitForNotice(page, /^Nothing was pasted: the window you dictated into was closed; the text is on the clipboard$/);
    assert.equal(app.count(PASTED), 0, app.output());
    const onClipboard = (await clipboardBytes(x.display))?.toString('utf8') ?? '';
    assert.ok(wordErrorRate(sentence, onClipboard) <= MAX_WORD_ERRORS, `the clipboard holds "${onClipboard}"`);
  });
});
