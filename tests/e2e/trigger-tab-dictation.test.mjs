// A trigger the user adds in the Triggers tab is expanded in the very next
// dictation: typed into the real window, spoken into the fake microphone,
// pasted into another X client's text window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from './lib/app.mjs';
import { dictate, dictationTestFile, missingCommands } from './lib/dictation.mjs';
import { answerFileDialog, clickOnScreen, showTab, typeInto, waitForMainView, waitForText } from './lib/page-ui.mjs';

const ROAD_COMMANDS = ['copy_to_clipboard_and_paste', 'hide_recording_popup_v2_debug', 'store_recording_audio_data', 'clear_clipboard_on_recording_start'];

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

test('a trigger added in the Triggers tab is expanded in the next dictation', { timeout: 120000 }, async () => {
  assert.deepEqual(missing, [], 'the back end routes the commands of the road');
  const { page } = setup;
  await waitForMainView(page);
  await showTab(page, x.display, 'Triggers');
  await typeInto(page, x.display, 'input[placeholder="e.g., email, address, phone"]', 'office');
  await typeInto(page, x.display, 'textarea[placeholder="e.g., your.name@example.com"]', 'Room 4, second floor');
  await clickOnScreen(page, x.display, 'button', 'Add Trigger');
  await waitFor(
    () => page.evaluate(() => [...document.querySelectorAll('.item-keyword')].some((k) => k.textContent === 'office')),
    5000,
    'the new trigger in the list',
  );
  await waitForText(page, 'Room 4, second floor');

  // The engine hears this sentence reliably; the trigger phrase itself must go entirely.
  const result = await dictate(setup, x, 'send it to trigger office');
  assert.equal(result.text, 'Send it to Room 4, second floor.');
  assert.equal(result.closed, true, 'the operation is closed');
});

// A replacement of several lines, entered with Enter in the edit field and
// saved with Ctrl+Enter, keeps its line breaks byte for byte: in storage, in
// the exported file, after the import, and in the text a dictation pastes.
test('a multi-line replacement survives edit, export, import and a dictation', { timeout: 180000 }, async () => {
  assert.deepEqual(missing, [], 'the back end routes the commands of the road');
  const { page } = setup;
  const lines = 'Room 4\nSecond floor\n\nAsk at the desk';
  const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem('dorvalint_triggers')).find((t) => t.keyword === 'office')?.replacement);
  await waitForMainView(page);
  await showTab(page, x.display, 'Triggers');
  if ((await stored()) === undefined) {
    await typeInto(page, x.display, 'input[placeholder="e.g., email, address, phone"]', 'office');
    await typeInto(page, x.display, 'textarea[placeholder="e.g., your.name@example.com"]', 'Room 4');
    await clickOnScreen(page, x.display, 'button', 'Add Trigger');
    await waitFor(async () => (await stored()) !== undefined, 5000, 'the trigger stored');
  }

  await page.evaluate(() =>
    [...document.querySelectorAll('.item-row')]
      .find((r) => r.querySelector('.item-keyword')?.textContent === 'office')
      .querySelector('[title="Edit this trigger"]')
      .click(),
  );
  await page.evaluate(() => {
    const field = document.querySelector('textarea[placeholder="Replacement text"]');
    field.focus();
    field.select();
  });
  // Real key presses: Enter starts a new line, Ctrl+Enter saves.
  const [first, ...rest] = lines.split('\n');
  await page.keyboard.type(first);
  for (const line of rest) {
    await page.keyboard.press('Enter');
    if (line) await page.keyboard.type(line);
  }
  assert.equal(await page.evaluate(() => document.querySelector('textarea[placeholder="Replacement text"]').value), lines);
  await page.keyboard.press('Control+Enter');
  await waitFor(() => page.evaluate(() => !document.querySelector('textarea[placeholder="Replacement text"]')), 5000, 'the edit saved');
  assert.equal(await stored(), lines);

  const file = join(home.home, 'multi-line.json');
  await clickOnScreen(page, x.display, 'button', '📤 Export Triggers');
  await answerFileDialog(x.display, 'Export Dorvalint Triggers', file);
  await waitForText(page, `✅ Successfully exported`);
  assert.equal(JSON.parse(readFileSync(file, 'utf8')).triggers.find((t) => t.keyword === 'office').replacement, lines);

  await page.evaluate(() =>
    [...document.querySelectorAll('.item-row')]
      .find((r) => r.querySelector('.item-keyword')?.textContent === 'office')
      .querySelector('[title="Delete this trigger"]')
      .click(),
  );
  await waitFor(async () => (await stored()) === undefined, 5000, 'the trigger deleted');
  await clickOnScreen(page, x.display, 'button', '📥 Import Triggers');
  await answerFileDialog(x.display, 'Import Dorvalint Triggers', file);
  await waitForText(page, '✅ Successfully imported 1 trigger');
  assert.equal(await stored(), lines);

  const result = await dictate(setup, x, 'send it to trigger office');
  assert.equal(result.text, `Send it to ${lines}.`);
});
