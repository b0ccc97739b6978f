// How a dictation's operation ends in the real program, with the bundled
// speech engine and another X client's text window: a click on the Record
// tab's Stop while the hotkey is held, a Stop on the tab's own recording
// before its recorder has started, a transcription slower than the release
// watchdog, and a main page whose render process ends during its own
// transcription. Each dictation arrives once and the next one still works.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { startXvfb } from './lib/xserver.mjs';
import { pageSetUp, waitFor } from './lib/app.mjs';
import { clickLikeAUser, screenshot } from './lib/page-ui.mjs';
import { dictate, operationOpen, speakNext, withDictationSetup } from './lib/dictation.mjs';
import { assertHeard } from './lib/spoken-wav.mjs';
import { sleep } from './lib/wait.mjs';

const SLOW_ENGINE = resolve(new URL('./fixtures/slow-engine', import.meta.url).pathname);

let x;
before(async () => {
  x = await startXvfb({ width: 1920, height: 1080 });
});
after(async () => {
  await x?.stop();
});

// A program of its own for each test; with `slowEngine` every transcription
// first waits the seconds written by `setup.engineDelay(seconds)`.
function withDictation({ slowEngine = false } = {}, fn) {
  const delayFile = (home) => join(home.home, 'engine-delay');
  const env = (home) => (slowEngine ? { PYTHONPATH: SLOW_ENGINE, DORVALINT_TEST_ENGINE_DELAY_FILE: delayFile(home) } : {});
  return withDictationSetup(x, { env }, (setup, home) => {
    setup.engineDelay = (seconds) => writeFileSync(delayFile(home), String(seconds));
    return fn(setup);
  });
}

const recordLabel = (page) => page.evaluate(() => document.querySelector('.record-label')?.textContent ?? '');
const transcriptShown = (page) => page.evaluate(() => document.querySelector('.transcript-box')?.textContent ?? '');
const clickRecordButton = (page) => clickLikeAUser(x.display, page, '.record-button');
test("a click on the Record tab's Stop while the hotkey is held ends the dictation once, and the next one works", async () => {
  await withDictation({}, async (setup) => {
    const { app, page } = setup;
    const sentence = 'please call me back tomorrow';
    const result = await dictate(setup, x, sentence, {
      whileHeld: async () => {
        await waitFor(async () => (await recordLabel(page)) === 'Click to Stop', 5000, 'the button to offer Stop');
        await clickLikeAUser(x.display, page, '.record-button');
        await waitFor(async () => (await recordLabel(page)) !== 'Click to Stop', 5000, 'the recording to end at the click');
      },
    });
    assertHeard(sentence, result.text, 'the dictation the click ended');
    assert.equal(result.text, result.firstText, 'pasted once');
    assert.equal(result.closed, true, 'the operation is closed');
    // The click ended it as a release; the key's release afterwards has nothing left to end.
    assert.equal(app.count('🖱️ Recording stopped from the page - processing as a release'), 1);
    assert.equal(app.count('🎤 Global shortcut released'), 1);
    assert.equal(app.count('📡 EVENT DEBUG: Emitting stop-and-paste event'), 1);
    await waitFor(async () => (await recordLabel(page)) === 'Click to Record', 5000, 'the button to be idle again');

    const next = 'the meeting starts at noon';
    const second = await dictate(setup, x, next);
    assertHeard(next, second.text, 'the next dictation');
    assert.equal(second.closed, true);
    assert.equal(app.count('⚠️ Global operation already in progress, ignoring hotkey PRESS event'), 0);
  });
});

test("a Stop on the Record tab's own recording before its recorder has started ends it, and the next click records the words", async () => {
  await withDictation({}, async (setup) => {
    const { page, editor, consoleLines } = setup;
    const settled = async () => (await recordLabel(page)) === 'Click to Record' && (await transcriptShown(page)) === 'No transcription result';
    // The button is there once the start-up loader has given way to the tabs.
    await waitFor(() => page.evaluate(() => !!document.querySelector('.record-button')), 30000, 'the Record tab');
    // Record and Stop in one go, as a quick double click does: the stop lands
    // while the recorder is still being taken.
    await page.evaluate(() => {
      const button = document.querySelector('.record-button');
      button.click();
      button.click();
    });
    await waitFor(settled, 5000, 'the stopped recording to end');
    await screenshot(page, 'record-tab-stopped-before-start.png');
    assert.equal(consoleLines.filter((l) => l.startsWith('🛑 Recording stopped before it began')).length, 1);

    // A recording left running would refuse this one.
    const sentence = 'please call me back tomorrow';
    const spoken = await speakNext(setup, sentence);
    const clickedAt = Date.now();
    await clickRecordButton(page);
    await waitFor(async () => (await recordLabel(page)) === 'Click to Stop', 5000, 'the button to offer Stop');
    // The words play in real time from the stream's opening.
    await sleep(Math.max(0, (spoken.wordsUntil + 0.6) * 1000 - (Date.now() - clickedAt)));
    await clickRecordButton(page);
    await waitFor(async () => (await recordLabel(page)) === 'Click to Record', 30000, 'the recording to be transcribed');
    assertHeard(sentence, await transcriptShown(page), 'the next recording of the Record tab');
    assert.equal(editor.text(), '', 'the Record tab pastes nothing');
  });
});

test('a 10 s transcription counts as the page at work: no direct trigger, and a press right after the paste dictates again', async () => {
  await withDictation({ slowEngine: true }, async (setup) => {
    const { app } = setup;
    setup.engineDelay(10);
    const sentence = 'please call me back tomorrow';
    const first = await dictate(setup, x, sentence, { waitMs: 40000, untilText: true });
    assertHeard(sentence, first.text, 'the slow dictation');
    assert.ok(first.arrivedMs >= 10000, `the transcription took ${Math.round(first.arrivedMs)} ms`);
    assert.equal(app.count('Frontend did not respond to stop-and-paste event'), 0, 'no claim of a page that did not answer');
    assert.equal(app.count('✅ EVENT DEBUG: Frontend responded to stop-and-paste event - transcription in progress'), 1);

    setup.engineDelay(0);
    const next = 'the meeting starts at noon';
    const second = await dictate(setup, x, next);
    assertHeard(next, second.text, 'the dictation right after the paste');
    assert.equal(second.closed, true, 'the operation is closed');
    assert.equal(app.count('Frontend did not respond to stop-and-paste event'), 0, 'no claim of a page that did not answer');
    assert.equal(app.count('🚀 DIRECT COMMAND: trigger_frontend_transcription called'), 0);
    assert.equal(app.count('⚠️ Global operation already in progress, ignoring hotkey PRESS event'), 0);
    assert.equal(app.count('✅ Frontend signaling transcription operation complete'), 2);
  });
});

test('a main page whose render process ends during its own transcription: the back end pastes the stored recording once', async () => {
  await withDictation({ slowEngine: true }, async (setup) => {
    const { app, page, editor } = setup;
    setup.engineDelay(10);
    const requests = app.count('📞 TRANSCRIPTION REQUEST: Ensuring service');
    const crashed = (async () => {
      await waitFor(() => app.count('📞 TRANSCRIPTION REQUEST: Ensuring service') > requests, 30000, "the page's transcription");
      // Its recording reaches the store right after the request.
      await sleep(1000);
      const session = await page.context().newCDPSession(page);
      session.send('Page.crash').catch(() => {}); // answered only once the target is gone
      await app.waitForLine("⚠️ The page of window 'main' lost its render process", 10000);
      setup.engineDelay(0);
    })();
    const sentence = 'please call me back tomorrow';
    const result = await dictate(setup, x, sentence, { waitMs: 40000, untilText: true });
    await crashed;
    assertHeard(sentence, result.text, 'the recording of the lost page');
    await app.waitForLine('✅ BACKEND-ONLY TRANSCRIPTION: Complete transcription flow executed successfully', 20000);
    // A second paste would come within this time.
    await sleep(3000);
    assert.equal(editor.text(), result.text, 'pasted once');
    assert.equal(app.count('✅ Text pasted successfully: '), 1);
    assert.equal(app.count('Emergency cleanup completed'), 0);

    // The page loaded again takes the next dictation.
    await waitFor(() => app.count("🔄 Loading the page of window 'main' again") === 1, 20000, 'the page loaded again');
    await app.reconnect();
    setup.page = await app.page('/index.html');
    setup.page.on('console', (message) => setup.consoleLines.push(message.text()));
    await pageSetUp(setup.page);
    assert.equal(await operationOpen(setup.page), false);
    const next = 'the meeting starts at noon';
    const second = await dictate(setup, x, next);
    assertHeard(next, second.text, 'the dictation after the page came back');
  });
});
