// The back end's own fallbacks in the real program, with the bundled speech
// runtime and another X client's text field as the paste's target: the stored
// recording delivered without the page, a main page whose render process ended
// during a dictation, and a monitor unplugged while the page cannot answer.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { BINARY, invoke, makeHome, pageSetUp, recordedEvents, recordEvents, startApp, waitFor } from './lib/app.mjs';
import { focusedTextField } from './lib/text-field.mjs';
import { spokenRecording, wordsHeard } from './lib/spoken.mjs';
import { dictate, withDictationSetup } from './lib/dictation.mjs';
import { sleep } from './lib/wait.mjs';

const SCREENSHOTS = process.env.DORVALINT_SCREENSHOTS || join(dirname(BINARY), 'e2e-screenshots');
const POPUP_PAGE = '/recording-popup.html';
let x;
before(async () => {
  x = await startXvfb({ width: 3840, height: 1080 });
  await run('xrandr', ['--setmonitor', 'LEFT', '1920/508x1080/286+0+0', 'screen'], x.display);
  await addRightMonitor();
});
after(async () => {
  await x?.stop();
});

const addRightMonitor = () => run('xrandr', ['--setmonitor', 'RIGHT', '1920/508x1080/286+1920+0', 'none'], x.display);
const removeRightMonitor = () => run('xrandr', ['--delmonitor', 'RIGHT'], x.display);

async function withApp(fn) {
  const home = makeHome();
  const app = await startApp({ display: x.display, home });
  try {
    await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
    await app.connect();
    const page = await app.page('/index.html');
    // The page's set-up resets the back end's state, and a page hung before its
    // script ran would act on the press once it wakes.
    await pageSetUp(page);
    await fn(app, page);
  } finally {
    await keyUp().catch(() => {});
    await app.stop();
    home.remove();
  }
}

const keyDown = () => run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
const keyUp = () => run('xdotool', ['keyup', 'ctrl+alt+v'], x.display);

// Presses the hotkey and waits until the operation is open and its popups are up.
async function pressHotkey(app) {
  const shown = app.count('🎯 Creating popups on ');
  await keyDown();
  await waitFor(() => app.count('🎯 Creating popups on ') > shown, 10000, 'the popups of the press');
}

// Ends the main page's render process, as a crash would.
async function crashMainPage(app, page) {
  const lost = app.count("⚠️ The page of window 'main' lost its render process");
  const session = await page.context().newCDPSession(page);
  session.send('Page.crash').catch(() => {}); // answered only once the target is gone
  await waitFor(() => app.count("⚠️ The page of window 'main' lost its render process") > lost, 10000, 'the lost page');
}

// Keeps the page's script busy for a while: it takes scripts and events but acts
// on none until then. A page that could act would answer the press itself (and,
// without a microphone, close the operation at once).
function hangMainPage(page, ms) {
  return page.evaluate((busy) => {
    setTimeout(() => {
      const end = Date.now() + busy;
      while (Date.now() < end) {}
    }, 0);
  }, ms);
}

// Stops the page's script at its next statement, through the debugger, until the
// returned function lets it go on: the page takes every event and script but acts
// on none, for as long as the test needs, and without a busy loop's load.
async function holdMainPage(page) {
  const debug = await page.context().newCDPSession(page);
  await debug.send('Debugger.enable');
  await debug.send('Debugger.pause');
  return async () => {
    await debug.send('Debugger.resume').catch(() => {});
    await debug.detach().catch(() => {});
  };
}

// The first monitor's popup, the one window besides the main one with the bridge
// to the back end: the tests' way to call commands while the main page cannot.
async function bridgedPopup(app) {
  return waitFor(
    async () => {
      for (const candidate of app.browser.contexts().flatMap((c) => c.pages())) {
        if (!candidate.url().includes(POPUP_PAGE)) continue;
        if (await candidate.evaluate(() => !!window.__DORVALINT_BRIDGE__).catch(() => false)) return candidate;
      }
      return false;
    },
    10000,
    'the popup with the bridge',
  );
}

async function popupPages(app) {
  const pages = app.browser.contexts().flatMap((c) => c.pages());
  return pages.filter((p) => p.url().includes(POPUP_PAGE)).length;
}

async function screenshot(name) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await run('import', ['-window', 'root', join(SCREENSHOTS, name)], x.display);
}

test('a stored recording is transcribed, pasted and reported to the page by the back end alone', async () => {
  await withApp(async (app, page) => {
    const field = await focusedTextField(x.display);
    try {
      // The page's handler, or a stand-in where the page has none, records the notice.
      await page.evaluate(() => {
        window.__notices = [];
        const own = window.handleBackendTranscriptionComplete;
        window.handleBackendTranscriptionComplete = (notice) => {
          window.__notices.push(notice);
          return own ? own(notice) : undefined;
        };
      });
      const sentence = 'please send the report before noon';
      // Held over the back end's whole run: a page that wakes before its paste
      // would close the operation, and the back end then rightly pastes nothing.
      const release = await holdMainPage(page);
      await pressHotkey(app);
      const popup = await bridgedPopup(app);
      assert.deepEqual(await invoke(popup, 'store_recording_audio_data', { audioData: spokenRecording(sentence) }), { ok: true, value: null });
      // Its answer never comes back: the run removes the popup that asked.
      invoke(popup, 'execute_backend_transcription_with_stored_audio', { modelName: 'base', language: 'en' }).catch(() => {});
      await app.waitForLine('✅ Retrieved stored audio data (');
      await sleep(1100);
      await keyUp(); // the paste waits for the keys to be up

      await app.waitForLine('✅ BACKEND-ONLY TRANSCRIPTION: Complete transcription flow executed successfully', 30000);
      await waitFor(() => field.texts.length > 0, 5000, 'the pasted text in the field');
      const pasted = field.texts.at(-1);
      assert.ok(wordsHeard(sentence, pasted) >= 5, `pasted "${pasted}"`);
      await app.waitForLine('✅ Frontend notification sent successfully');
      await release();

      // Once the page runs again, the notice reaches it with exactly the pasted text.
      const notices = await waitFor(
        async () => {
          const seen = await page.evaluate(() => window.__notices);
          return seen.length > 0 && seen;
        },
        20000,
        'the page notice',
      );
      assert.deepEqual(notices, [{ success: true, text: pasted, source: 'backend_only' }]);

      // The operation is closed and the recording gone: a second run has nothing to do.
      assert.deepEqual(await invoke(page, 'check_recording_state'), { ok: true, value: false });
      assert.deepEqual(await invoke(page, 'execute_backend_transcription_with_stored_audio'), {
        ok: true,
        value: 'Frontend transcription already completed',
      });
      // The transcript reaches the log only as its length.
      assert.ok(!app.output().includes(pasted));
    } finally {
      field.kill();
    }
  });
});

test("with the main page's render process killed before each release, the back end closes every operation and the page comes back", async () => {
  await withApp(async (app, page) => {
    for (let round = 1; round <= 3; round++) {
      await hangMainPage(page, 5000);
      await pressHotkey(app);
      await waitFor(async () => (await popupPages(app)) === 2, 10000, `round ${round}: a popup on each monitor`);
      await crashMainPage(app, page);
      await app.waitForLine('⏳ Main page lost during an open operation - it loads again once the operation is closed');
      await sleep(1100); // a release within 1000 ms of the press would be debounced
      await keyUp();

      // The direct trigger finds the page unable to run its script and cleans up.
      await waitFor(
        () => app.count('✅ BACKEND-ONLY TRANSCRIPTION: Emergency cleanup completed - application unblocked') === round,
        15000,
        `round ${round}: the emergency clean-up`,
      );
      assert.equal(app.count('❌ DIRECT COMMAND: Failed to execute direct frontend trigger script: '), round);
      await waitFor(() => app.count("🔄 Loading the page of window 'main' again") === round, 10000, `round ${round}: the page loaded again`);

      await app.reconnect();
      page = await app.page('/index.html');
      await pageSetUp(page);
      assert.deepEqual(await invoke(page, 'check_recording_state'), { ok: true, value: false }, `round ${round}`);
      assert.equal(await popupPages(app), 0, `round ${round}: the popups are gone`);
      await sleep(1100); // the next press must come 1000 ms after the release
    }
    // Only the back end closed them: the page never completed an operation.
    assert.equal(app.count('✅ Frontend signaling transcription operation complete'), 0);
    assert.equal(app.count('⚠️ Global operation already in progress, ignoring hotkey PRESS event'), 0);

    // The page loaded again hears the next dictation.
    await recordEvents(page, ['start-recording', 'stop-and-paste']);
    await pressHotkey(app);
    await sleep(1500);
    await screenshot('fallbacks-page-back-while-recording.png');
    await keyUp();
    await waitFor(async () => (await recordedEvents(page)).length === 2, 5000, 'the events of the next dictation');
    assert.deepEqual(
      (await recordedEvents(page)).map((e) => e.name),
      ['start-recording', 'stop-and-paste'],
    );
  });
});

test('after a monitor is unplugged the corruption watchdog pastes the stored recording', async () => {
  await withApp(async (app, page) => {
    const field = await focusedTextField(x.display);
    try {
      const sentence = 'please send the report before noon';
      // The page takes the press, the release and the direct trigger's script but acts on none of them.
      const release = await holdMainPage(page);
      await pressHotkey(app);
      await app.waitForLine('🆕 First monitor enumeration: 2 monitors detected');
      const popup = await bridgedPopup(app);
      assert.deepEqual(await invoke(popup, 'store_recording_audio_data', { audioData: spokenRecording(sentence) }), { ok: true, value: null });
      await removeRightMonitor();
      await sleep(1100);
      await keyUp();

      await app.waitForLine('🔍 Monitor change detected - enabling WebView2 corruption detection', 10000);
      await app.waitForLine('🚨 WEBVIEW2 CORRUPTION DETECTED during monitor transition', 10000);
      await app.waitForLine('✅ BACKEND-ONLY TRANSCRIPTION: Complete transcription flow executed successfully', 30000);
      await waitFor(() => field.texts.length > 0, 5000, 'the pasted text in the field');
      assert.ok(wordsHeard(sentence, field.texts.at(-1)) >= 5, `pasted "${field.texts.at(-1)}"`);
      assert.equal(app.count('🔒 BACKEND TRANSCRIPTION MUTEX: Running under the caller'), 1);
      assert.equal(app.count('✅ Text pasted successfully: '), 1);

      // Once the page answers again, the operation is closed.
      await release();
      assert.deepEqual(await invoke(page, 'check_recording_state'), { ok: true, value: false });
      assert.equal(app.count('✅ EVENT DEBUG: Direct command fallback successful: Frontend transcription triggered via direct command'), 1);
    } finally {
      await addRightMonitor().catch(() => {});
      field.kill();
    }
  });
});

test('a monitor unplugged during a dictation and a page held up after its own paste: the recording is pasted once', async () => {
  try {
    await withDictationSetup(x, {}, async (setup) => {
      const { app, page, editor, consoleLines } = setup;
      // As the page sends its paste its script becomes busy for 12 s, so it closes
      // the operation only after the back end's fallbacks have looked at it.
      const heldUp = (async () => {
        await waitFor(() => consoleLines.some((l) => l.startsWith('💉 Injection #')), 60000, "the page's paste");
        await hangMainPage(page, 12000);
      })();
      const sentence = 'please call me back tomorrow';
      const result = await dictate(setup, x, sentence, { whileHeld: removeRightMonitor });
      await heldUp;
      assert.ok(wordsHeard(sentence, result.firstText) >= 3, `pasted "${result.firstText}"`);
      await waitFor(async () => (await invoke(page, 'check_recording_state')).value === false, 30000, 'the operation to close');
      // Where the release watchdog found the page's transcription done, the
      // corruption watchdog's run comes to its paste while the page is held up.
      if (app.count('🔍 Monitor change detected - enabling WebView2 corruption detection') > 0) {
        await app.waitForLine('🚨 WEBVIEW2 CORRUPTION DETECTED during monitor transition', 20000);
        await waitFor(
          () => app.count('BACKEND TRANSCRIPTION SKIPPED') + app.count('✅ Text pasted successfully: ') > 0,
          30000,
          'the outcome of the back end run',
        );
      }
      await sleep(2000); // a second paste would arrive within this time
      assert.equal(editor.text(), result.firstText, 'pasted once');
      assert.equal(app.count('✅ Text pasted successfully: '), 0);

      // The next dictation arrives as usual.
      await addRightMonitor();
      await sleep(1100);
      const next = 'the meeting starts at noon';
      const second = await dictate(setup, x, next);
      assert.ok(wordsHeard(next, second.text) >= 3, `pasted "${second.text}"`);
      assert.equal(second.text, second.firstText, 'pasted once');
    });
  } finally {
    await addRightMonitor().catch(() => {});
  }
});
