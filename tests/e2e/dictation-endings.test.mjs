// How a dictation ends when the road does not run straight, in the real
// program: keys still held when the text is ready, a recording the safety
// stop ended while the keys are held, and the dictations that paste nothing
// (nothing heard, a full disk, a broken speech runtime). Each ends in what
// the user needs: the text once the keys are up, or a notice that names what
// happened, and never a log line that claims a paste.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, waitFor } from './lib/app.mjs';
import { brokenSpeechRuntime } from './lib/broken-runtime.mjs';
import { dictate, operationOpen, speechWorkerPid, startDictationSetup } from './lib/dictation.mjs';
import { MAX_WORD_ERRORS, wordErrorRate } from './lib/spoken-wav.mjs';
import { recordNotices, waitForNotice } from './lib/page-ui.mjs';

const PASTED_LINE = '✅ Hotkey recording stopped and pasted';

let x;
before(async () => {
  x = await startXvfb({ width: 1920, height: 1080 });
});
after(async () => {
  await x?.stop();
});

// The program with the road's set-up, each test in a home of its own. With
// `tmpLimitKB` its temporary folder is a file system of that size.
async function withDictation({ env = {}, tmpLimitKB } = {}, fn) {
  const home = makeHome();
  const tmp = home.env.TMPDIR;
  if (tmpLimitKB) execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${tmpLimitKB}k`, 'tmpfs', tmp]);
  let setup;
  try {
    setup = await startDictationSetup(x, home, { env });
    await recordNotices(setup.page);
    await fn(setup, { home, tmp });
  } finally {
    await setup?.app.stop();
    setup?.editor.stop();
    if (tmpLimitKB) execFileSync('umount', ['-l', tmp]);
    home.remove();
  }
}

const pressesLogged = (app) => app.lines.filter((l) => l.startsWith('🔥 Global shortcut event:') && l.includes('state: Pressed')).length;
const pastes = (app) => app.count('✅ Backend: Text copied and pasted successfully');
const pastedLines = (setup) => setup.consoleLines.filter((l) => l.includes(PASTED_LINE)).length;

const processExists = (pid) => existsSync(`/proc/${pid}`);

function assertWords(sentence, heard) {
  const errors = wordErrorRate(sentence, heard);
  assert.ok(errors <= MAX_WORD_ERRORS, `"${sentence}" arrived as "${heard}" (word errors ${errors.toFixed(2)})`);
}

test('with Ctrl and Alt held 6 s after V the text arrives once, after their release, and our hotkey is not pressed by it', async () => {
  await withDictation({}, async (setup) => {
    const sentence = 'the meeting starts at noon';
    const presses = pressesLogged(setup.app);
    const pastesBefore = pastes(setup.app);
    const result = await dictate(setup, x, sentence, { modifiersHeldMs: 6000 });
    assert.equal(result.textWhileHeld, '', 'nothing arrives while Ctrl and Alt are held');
    assertWords(sentence, result.text);
    assert.equal(pastes(setup.app) - pastesBefore, 1, 'the text was pasted once');
    assert.equal(result.closed, true, 'the operation is closed');
    // The user's press, and no press made by our own paste keystroke.
    assert.equal(pressesLogged(setup.app) - presses, 1, setup.app.output());
    assert.equal(pastedLines(setup), 1);
  });
});

test('a 40 s hold: the safety stop says so, and the first 30 s arrive once the keys are released', async () => {
  await withDictation({}, async (setup) => {
    const sentence = 'please call me back tomorrow';
    const presses = pressesLogged(setup.app);
    const pastesBefore = pastes(setup.app);
    const result = await dictate(setup, x, sentence, { holdMs: 40000, silenceAfter: 45, waitMs: 60000 });
    await waitForNotice(setup.page, /^Recording stopped at the 30 s limit: release the keys to paste the first 30 s\. Turn on Extended Recording Mode/);
    assert.equal(result.textBeforeRelease, '', 'nothing arrives while the keys are held');
    assertWords(sentence, result.text);
    assert.equal(pastes(setup.app) - pastesBefore, 1, 'the text was pasted once');
    assert.equal(result.closed, true, 'the operation is closed');
    assert.equal(pressesLogged(setup.app) - presses, 1, 'only the user pressed the hotkey');
    assert.ok(
      setup.app.lines.some((l) => l.includes('⏱️ The hotkey is still held')),
      setup.app.output(),
    );
    await waitForNotice(setup.page, /^Recording stopped at the 30 s limit: the text of the first 30 s was pasted\./);
  });
});

test('a speech worker that stops answering is replaced: the text arrives once, and so does the next dictation', async () => {
  await withDictation({}, async (setup) => {
    const stopped = speechWorkerPid(setup.app);
    assert.ok(stopped, 'the preloaded worker runs');
    const requests = () => setup.app.count('📞 TRANSCRIPTION REQUEST');
    const requestsBefore = requests();
    // Stopped the moment the back end takes the recording, before it can answer.
    const stop = waitFor(() => requests() > requestsBefore, 60000, 'the transcription request').then(() => process.kill(stopped, 'SIGSTOP'));
    const sentence = 'please call the office tomorrow';
    const pastesBefore = pastes(setup.app);
    const result = await dictate(setup, x, sentence, { waitMs: 60000 });
    await stop;
    assertWords(sentence, result.text);
    assert.equal(pastes(setup.app) - pastesBefore, 1, 'the text was pasted once');
    assert.equal(result.closed, true, 'the operation is closed');
    assert.ok(
      setup.app.lines.some((l) => /^❌ Persistent worker gave no answer within \d+ s; killing it$/.test(l)),
      setup.app.output(),
    );
    await waitFor(() => !processExists(stopped), 10000, 'the stopped worker is gone');
    const replacement = speechWorkerPid(setup.app);
    assert.ok(replacement && replacement !== stopped, 'a new worker answers');

    const next = 'the package arrived at the front desk';
    const nextResult = await dictate(setup, x, next, { waitMs: 30000 });
    assertWords(next, nextResult.text);
    assert.equal(pastes(setup.app) - pastesBefore, 2, 'one paste each');
    assert.equal(speechWorkerPid(setup.app), replacement, 'the new worker stays');
  });
});

test('a dictation with nothing to hear says "No speech was recognised" and claims no paste', async () => {
  await withDictation({}, async (setup) => {
    // Only silence on the microphone.
    const result = await dictate(setup, x, ' ', { expectText: false });
    assert.equal(result.text, '');
    await waitForNotice(setup.page, /^No speech was recognised$/, 60000);
    await waitFor(async () => (await operationOpen(setup.page)) === false, 10000, 'the operation closed');
    assert.equal(pastedLines(setup), 0);
  });
});

test('low pink noise alone says "No speech was recognised" and pastes nothing', async () => {
  await withDictation({}, async (setup) => {
    for (const volume of [0.05, 0.05, 0.02]) {
      const result = await dictate(setup, x, '', { expectText: false, noise: { kind: 'pinknoise', volume, seconds: 3 } });
      assert.equal(result.text, '', `noise at ${volume} pasted nothing`);
      await waitForNotice(setup.page, /^No speech was recognised$/, 30000);
      await waitFor(async () => (await operationOpen(setup.page)) === false, 10000, 'the operation closed');
      await setup.page.evaluate(() => (window.__notices = []));
    }
    assert.equal(pastedLines(setup), 0);
  });
});

test('a full disk ends in a notice with the transcription error and claims no paste', async () => {
  await withDictation({ tmpLimitKB: 256 }, async (setup, { tmp }) => {
    // The temporary folder fills up after the start, as a disk does.
    try {
      execFileSync('dd', ['if=/dev/zero', `of=${join(tmp, 'filler')}`, 'bs=64k'], { stdio: 'ignore' });
    } catch {
      // dd ends with an error once the file system is full: the point.
    }
    const result = await dictate(setup, x, 'the weather is nice and warm', { expectText: false });
    assert.equal(result.text, '');
    await waitForNotice(setup.page, /^Transcription failed: .*No space left on device/, 60000);
    await waitFor(async () => (await operationOpen(setup.page)) === false, 10000, 'the operation closed');
    assert.equal(pastedLines(setup), 0);
  });
});

test('a broken speech runtime ends in a notice with its error and claims no paste', async () => {
  const runtime = brokenSpeechRuntime();
  try {
    await withDictation({ env: { DORVALINT_RESOURCE_DIR: runtime.resources } }, async (setup) => {
      const result = await dictate(setup, x, 'the weather is nice and warm', { expectText: false });
      assert.equal(result.text, '');
      // Said once, though the back end's one-shot run names the failure itself.
      await waitForNotice(setup.page, /^Transcription failed: (?!Transcription failed)./, 60000);
      await waitFor(async () => (await operationOpen(setup.page)) === false, 10000, 'the operation closed');
      assert.equal(pastedLines(setup), 0);
    });
  } finally {
    runtime.remove();
  }
});
