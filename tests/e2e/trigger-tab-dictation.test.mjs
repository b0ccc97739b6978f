// A trigger the user adds in the Triggers tab is expanded in the very next
// dictation: typed into the real window, spoken into the fake microphone,
// pasted into another X client's text window.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, waitFor } from './lib/app.mjs';
import { dictate, missingCommands, startDictationSetup } from './lib/dictation.mjs';
import { clickText, showTab, typeInto, waitForMainView, waitForText } from './lib/page-ui.mjs';

const ROAD_COMMANDS = [
  'copy_to_clipboard_and_paste', 'hide_recording_popup_v2_debug', 'store_recording_audio_data', 'clear_clipboard_on_recording_start',
];

let x;
let home;
let setup;
let missing = [];

before(async () => {
  x = await startXvfb({ width: 1920, height: 1080 });
  home = makeHome();
  setup = await startDictationSetup(x, home);
  missing = await missingCommands(setup.page, ROAD_COMMANDS);
});

after(async () => {
  await setup?.app.stop();
  setup?.editor.stop();
  home?.remove();
  await x?.stop();
});

test('a trigger added in the Triggers tab is expanded in the next dictation', { timeout: 120000 }, async () => {
  assert.deepEqual(missing, [], 'the back end routes the commands of the road');
  const { page } = setup;
  await waitForMainView(page);
  await showTab(page, 'Triggers');
  await typeInto(page, 'input[placeholder="e.g., email, address, phone"]', 'office');
  await typeInto(page, 'input[placeholder="e.g., your.name@example.com"]', 'Room 4, second floor');
  await clickText(page, 'button', 'Add Trigger');
  await waitFor(() => page.evaluate(() => [...document.querySelectorAll('.item-keyword')].some((k) => k.textContent === 'office')),
    5000, 'the new trigger in the list');
  await waitForText(page, 'Room 4, second floor');

  // The engine hears this sentence reliably; the trigger phrase itself must go entirely.
  const result = await dictate(setup, x, 'send it to trigger office');
  assert.equal(result.text, 'Send it to Room 4, second floor.');
  assert.equal(result.closed, true, 'the operation is closed');
});

