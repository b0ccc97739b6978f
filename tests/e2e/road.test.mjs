// The road of one recording in the real program: a sentence spoken into the
// web engine's fake microphone while the hotkey is held arrives as text in the
// focused window of another X client, dictation after dictation.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { run } from './lib/xserver.mjs';
import { invoke } from './lib/app.mjs';
import { dictate, dictationTestFile, missingCommands, operationOpen, visiblePopups } from './lib/dictation.mjs';
import { MAX_WORD_ERRORS, wordErrorRate } from './lib/spoken-wav.mjs';

// Without these the words cannot arrive (the recording's store for the back
// end's recovery is not needed for that).
const ROAD_COMMANDS = ['copy_to_clipboard_and_paste', 'hide_recording_popup_v2_debug', 'clear_clipboard_on_recording_start'];

let x;
let home;
let setup;
let missing = [];
dictationTestFile({
  afterSetUp: async (file) => {
    ({ x, home, setup } = file);
    missing = await missingCommands(setup.page, ROAD_COMMANDS);
  },
});

// Screenshots go to DORVALINT_SCREENSHOTS when set (to be looked at), else into the test's home.
const screenshot = (name) => join(process.env.DORVALINT_SCREENSHOTS || home.home, name);
const injections = () => setup.consoleLines.filter((l) => l.startsWith('💉 Injection #')).length;
const storedTriggers = () => setup.page.evaluate(() => JSON.parse(localStorage.getItem('dorvalint_triggers') || '[]'));

function assertRoadRouted() {
  assert.deepEqual(missing, [], 'the back end routes the commands of the road');
}

function assertArrived(result, sentence) {
  const errors = wordErrorRate(sentence, result.text);
  assert.ok(
    errors <= MAX_WORD_ERRORS,
    `"${sentence}" arrived as "${result.text}" (word errors ${errors.toFixed(2)}); the page said:\n${result.streamLines.join('\n')}`,
  );
  assert.equal(result.closed, true, 'the operation is closed');
  assert.equal(result.popupsAfter, 0, 'no popup is left visible');
}

test('the spoken words arrive in the focused window; the popups show while recording and are gone after', async () => {
  assertRoadRouted();
  const sentence = 'please call me back tomorrow';
  const before = injections();
  const result = await dictate(setup, x, sentence, { screenshotWhileRecording: screenshot('road-while-recording.png') });
  await run('import', ['-window', 'root', screenshot('road-after-dictation.png')], x.display);
  assertArrived(result, sentence);
  assert.ok(result.popupsWhileRecording >= 1, 'a popup was visible while recording');
  assert.equal(injections() - before, 1);
});

test('a trigger phrase in the utterance is expanded', async () => {
  assertRoadRouted();
  const result = await dictate(setup, x, 'send it to trigger email');
  assert.equal(result.text, 'Send it to your.name@example.com.');
});

test('a spoken "add trigger ... equals ..." changes the trigger list and pastes nothing', async () => {
  assertRoadRouted();
  const before = injections();
  // This voice is the one the bundled engine hears this command from best.
  const result = await dictate(setup, x, 'add trigger office equals the blue building', { expectText: false, voice: 'awb' });
  assert.equal(result.text, '');
  assert.equal(injections(), before);
  assert.equal(result.closed, true);
  const office = (await storedTriggers()).find((trigger) => trigger.keyword === 'office');
  assert.equal(office?.replacement, 'the blue building');
});

test('five dictations in a row all arrive, each once', async () => {
  assertRoadRouted();
  // Sentences the bundled engine hears word for word in flite's voice: the
  // test is about the road, not about the engine's ear.
  const sentences = [
    'the weather is nice and warm',
    'i need to buy some milk and bread',
    'i would like a cup of coffee',
    'the train leaves at seven in the evening',
    'the children are playing in the garden',
  ];
  for (const sentence of sentences) {
    const before = injections();
    const result = await dictate(setup, x, sentence);
    assertArrived(result, sentence);
    assert.equal(injections() - before, 1, `"${sentence}" was pasted once`);
  }
});

test('releasing Ctrl and Alt a while after V still gives exactly one paste', async () => {
  assertRoadRouted();
  const sentence = 'the meeting starts at noon';
  const before = injections();
  const result = await dictate(setup, x, sentence, { modifiersHeldMs: 1500 });
  assertArrived(result, sentence);
  assert.equal(injections() - before, 1);
});

test('the hotkey still works after the page could not start a recording (microphone missing)', async () => {
  assertRoadRouted();
  const { page } = setup;
  await page.evaluate(() => {
    window.__realGetUserMedia = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('Requested device not found', 'NotFoundError'));
  });
  const failed = await dictate(setup, x, 'this is never heard', { expectText: false });
  assert.equal(failed.text, '');
  assert.equal(failed.closed, true, 'the failed start closed the operation');
  assert.equal(failed.popupsAfter, 0);
  assert.ok(setup.consoleLines.some((l) => l.startsWith('❌ Failed to start hotkey recording:')));
  await page.evaluate(() => {
    navigator.mediaDevices.getUserMedia = window.__realGetUserMedia;
  });
  const sentence = 'the microphone is back again';
  assertArrived(await dictate(setup, x, sentence), sentence);
});

test('a recording list the bridge carries compactly is still checked by the command', async () => {
  const refused = await invoke(setup.page, 'transcribe_audio_persistent', { audioData: [1, 300], modelName: 'base' });
  assert.equal(refused.ok, false);
  assert.match(refused.error, /audioData/);
  const fraction = await invoke(setup.page, 'transcribe_audio_persistent', { audioData: [1, 2.5], modelName: 'base' });
  assert.equal(fraction.ok, false);
  assert.match(fraction.error, /audioData/);
});

test('nothing is left recording or open at the end', async () => {
  assertRoadRouted();
  assert.equal(await operationOpen(setup.page), false);
  assert.equal(await visiblePopups(x.display), 0);
});
