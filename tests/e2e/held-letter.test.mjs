// A real dictation whose text is ready while the hotkey is still held, let go
// of in the other order: Ctrl and Alt first, V seconds later. While V is down
// the grab its press activated takes every key the server is sent, so the
// paste waits for V too; it arrives once, after V's release, and nothing
// claims a paste before then.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb } from './lib/xserver.mjs';
import { waitFor } from './lib/app.mjs';
import { dictate, withDictationSetup } from './lib/dictation.mjs';
import { MAX_WORD_ERRORS, wordErrorRate } from './lib/spoken-wav.mjs';
import { clickLikeAUser } from './lib/page-ui.mjs';

const PASTED = '✅ Backend: Text copied and pasted successfully';

let x;
before(async () => {
  x = await startXvfb({ width: 1920, height: 1080 });
});
after(async () => {
  await x?.stop();
});

const recordLabel = (page) => page.evaluate(() => document.querySelector('.record-label')?.textContent ?? '');
const pressesLogged = (app) => app.lines.filter((l) => l.startsWith('🔥 Global shortcut event:') && l.includes('state: Pressed')).length;

test('a dictation stopped with a click while the keys are held, Ctrl and Alt let go of before V: the text arrives once, after V', async () => {
  await withDictationSetup(x, {}, async (setup) => {
    const { app, page } = setup;
    const sentence = 'please call me back tomorrow';
    const presses = pressesLogged(app);
    let claimedAt;
    app.waitForLine(PASTED, 120000).then(
      () => (claimedAt = Date.now()),
      () => {},
    );
    const result = await dictate(setup, x, sentence, {
      letterHeldMs: 3000,
      whileHeld: async () => {
        await waitFor(async () => (await recordLabel(page)) === 'Click to Stop', 5000, 'the button to offer Stop');
        await clickLikeAUser(x.display, page, '.record-button');
        // The text is ready and its paste under way while every key is still held.
        await app.waitForLine('📋 Backend: Copying to clipboard and pasting:', 30000);
      },
    });
    assert.equal(result.textWhileHeld, '', 'nothing arrives while V is held');
    // releasedAt is taken before Ctrl and Alt go up; V goes up 3 s later.
    assert.ok(claimedAt >= result.releasedAt + 3000, `the paste was claimed ${claimedAt - result.releasedAt} ms after Ctrl and Alt went up`);
    const errors = wordErrorRate(sentence, result.text);
    assert.ok(errors <= MAX_WORD_ERRORS, `"${sentence}" arrived as "${result.text}" (word errors ${errors.toFixed(2)})`);
    assert.equal(result.text, result.firstText, 'pasted once');
    assert.equal(app.count(PASTED), 1, app.output());
    assert.equal(result.closed, true, 'the operation is closed');
    // The user's one press: neither V's repeats nor the paste's own keys made another.
    assert.equal(pressesLogged(app) - presses, 1, app.output());
  });
});
