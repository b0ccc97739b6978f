// The main window's views as a laptop user meets them, in the real program on
// a 1280x800 screen under openbox with a tray, driven by real X clicks and
// keys: the model choice with the bundled engine, the hotkey editor's answers
// for keys it cannot take, and a tab's message that must not move the form.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startDesktop, startXvfb, run } from './lib/xserver.mjs';
import { waitFor, withApp } from './lib/app.mjs';
import {
  answerFileDialog,
  clickOnScreen,
  clippedControls,
  mainWindowId,
  pageText,
  SCREENSHOTS,
  screenshot,
  showTab,
  typeInto,
  waitForSettledWindow,
  waitForText,
} from './lib/page-ui.mjs';

let x;
before(async () => {
  x = await startXvfb({ width: 1280, height: 800 });
  await startDesktop(x);
});
after(async () => {
  await x?.stop();
});

// The program in a home of its own on the display, its window settled and active.
async function withMainWindow(fn, display = x.display) {
  await withApp({ display }, async (app, page, home) => {
    await waitForSettledWindow(page);
    await run('xdotool', ['windowactivate', '--sync', await mainWindowId(display)], display);
    await fn(app, page, home);
  });
}

const key = (...keys) => run('xdotool', ['key', '--delay', '40', ...keys], x.display);

test('with the bundled engine a model choice keeps the window as it is and says the engine has one model', { timeout: 180000 }, async () => {
  await withMainWindow(async (app, page) => {
    await showTab(page, x.display, 'Settings');
    await page.evaluate(() => {
      window.__loaderSeen = false;
      new MutationObserver(() => {
        if (document.querySelector('.loader-overlay')) window.__loaderSeen = true;
      }).observe(document.body, { childList: true, subtree: true });
    });
    // The picker opens on a click; the next size down the list is "small".
    await clickOnScreen(page, x.display, '.settings-section select', 'small -');
    await key('Down', 'Return');
    await app.waitForLine('✅ small model successfully pre-loaded and warmed up!', 60000);
    await waitFor(() => page.evaluate(() => document.querySelector('.notice')?.textContent.includes('small')), 10000, 'the notice of the choice');
    assert.equal(await page.evaluate(() => window.__loaderSeen), false, 'the loader never covered the window');
    assert.equal(
      await page.evaluate(() => document.querySelector('.notice').textContent),
      'Model set to small. The bundled engine has one model, so recognition stays the same; the size applies with Whisper.',
    );
    assert.ok((await pageText(page)).includes('The bundled engine has one model: tiny, base and small all use it'));
    assert.equal(await page.evaluate(() => localStorage.getItem('selectedWhisperModel')), 'small');
  });
});

test('the hotkey editor names keys it cannot take, and ends a capture the window manager keeps', { timeout: 180000 }, async () => {
  await withMainWindow(async (app, page) => {
    await showTab(page, x.display, 'Settings');
    await clickOnScreen(page, x.display, '.inner-tab', 'Interface & Controls');
    const listening = () => page.evaluate(() => document.body.innerText.includes('Press your desired key combination...'));
    const startCapture = async () => {
      await clickOnScreen(page, x.display, 'button', '🎯 Record New Hotkey');
      await waitFor(listening, 5000, 'the editor listening');
    };

    // openbox takes Ctrl+Alt+Up for its desktops, the X server Ctrl+Alt+F1 for
    // its consoles: only Ctrl and Alt reach the page.
    for (const keys of ['ctrl+alt+Up', 'ctrl+alt+F1']) {
      await startCapture();
      await key(keys);
      await waitFor(async () => !(await listening()), 10000, `the capture of ${keys} to end with no key`);
      await waitForText(page, '⚠️ Nothing came after Ctrl+Alt: the desktop keeps that combination for itself. Choose another one.');
      assert.equal(await page.evaluate(() => document.querySelector('.hotkey-recorded')), null);
      assert.ok(await page.evaluate(() => document.body.innerText.includes('🎯 Record New Hotkey')));
    }

    for (const [keys, recorded, keyName] of [
      ['ctrl+alt+Home', 'Ctrl+Alt+HOME', 'HOME'],
      ['ctrl+alt+minus', 'Ctrl+Alt+-', '-'],
    ]) {
      await startCapture();
      await key(keys);
      // The back end has answered once the test is over.
      await waitFor(
        () =>
          page.evaluate(
            (name) => document.querySelector('.hotkey-recorded .key-cap')?.textContent === name && !document.body.innerText.includes('🔄 Testing...'),
            recorded,
          ),
        10000,
        `${recorded} recorded and tested`,
      );
      const shown = await pageText(page);
      assert.ok(!shown.includes('In Use') && !shown.includes('already in use'), `${keys}: no other program is blamed`);
      await waitForText(page, `⚠️ ${keyName} is not a supported key: use a letter A-Z, a digit 0-9, F1-F12, Space or an arrow key.`);
      await clickOnScreen(page, x.display, '.hotkey-recorded button', 'Cancel');
    }
  });
});

test("a tab's message shows over the page and leaves its controls where they were", { timeout: 180000 }, async () => {
  await withMainWindow(async (app, page) => {
    await showTab(page, x.display, 'Corrections');
    await clickOnScreen(page, x.display, 'input', 'e.g., Nguyễn, PostgreSQL, Kubernetes');
    await run('xdotool', ['type', '--delay', '30', 'Nguyen'], x.display);
    const voiceTrain = () =>
      page.evaluate(() => {
        const button = [...document.querySelectorAll('button')].find((b) => b.textContent === '🎤 Voice Train');
        const r = button.getBoundingClientRect();
        return { left: r.left, top: r.top };
      });
    await waitFor(() => page.evaluate(() => document.querySelector('input[type="text"]').value === 'Nguyen'), 5000, 'the typed text');
    const before = await voiceTrain();
    // Enter adds a correction; without voice training it is refused with a message.
    await key('Return');
    await waitForText(page, '❌ Please record your pronunciation before adding the correction');
    const message = await page.evaluate(() => {
      const r = document.querySelector('.status-box').getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, height: window.innerHeight };
    });
    assert.deepEqual(await voiceTrain(), before, 'the button stays under the pointer while the message shows');
    assert.ok(message.top >= 0 && message.bottom <= message.height, `the message is in sight (${JSON.stringify(message)})`);
    await waitFor(() => page.evaluate(() => !document.querySelector('.status-box')), 10000, 'the message gone');
    assert.deepEqual(await voiceTrain(), before, 'and stays there once the message is gone');
  });
});

// The screen as the user sees it (not committed; looked at by hand).
async function screenshotRoot(display, file) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await run('import', ['-window', 'root', join(SCREENSHOTS, file)], display);
}

// 62 characters and no space to break at: the keyword wraps anywhere.
const LONG_KEYWORD = 'postaladdressofournorthbuildingofficeonthesecondfloorroomfours';
// An export of two triggers the list already holds.
const KNOWN_TRIGGERS = JSON.stringify({
  version: '1.0.0',
  exportTimestamp: '2026-01-02T10:00:00.000Z',
  triggers: ['email', 'phone'].map((keyword) => ({
    id: `t-${keyword}`,
    keyword,
    replacement: `my ${keyword}`,
    category: 'personal',
    createdAt: '2026-01-02T10:00:00.000Z',
    isActive: true,
  })),
});
const NOT_AN_EXPORT = JSON.stringify([{ id: 'c1', correctText: 'Kubernetes', category: 'technical', isActive: true, createdAt: '2026-01-02T10:00:00.000Z' }]);

// The replacement of the long keyword's row shows beside its keyword, not squeezed out.
function longRow(page) {
  return page.evaluate((keyword) => {
    const row = [...document.querySelectorAll('.item-row')].find((r) => r.querySelector('.item-keyword')?.textContent === keyword);
    const said = row.querySelector('.item-keyword').getBoundingClientRect();
    const written = row.querySelector('.item-replacement').getBoundingClientRect();
    return { saidRight: said.right, writtenLeft: written.left, writtenWidth: written.width, writtenHeight: written.height };
  }, LONG_KEYWORD);
}

test('the changed views at 1280x800, 1366x768 and 1920x1080: nothing clipped, a long keyword beside its replacement', { timeout: 600000 }, async () => {
  for (const [width, height] of [
    [1280, 800],
    [1366, 768],
    [1920, 1080],
  ]) {
    const screen = width === 1280 ? x : await startXvfb({ width, height });
    try {
      if (screen !== x) await startDesktop(screen);
      const size = `${width}x${height}`;
      await withMainWindow(async (app, page, home) => {
        const exportFile = join(home.home, 'corrections.json');
        writeFileSync(exportFile, NOT_AN_EXPORT);
        const knownFile = join(home.home, 'known.json');
        writeFileSync(knownFile, KNOWN_TRIGGERS);
        const check = async (name) => {
          assert.deepEqual(await clippedControls(page), [], `${name} at ${size}`);
          await screenshot(page, `laptop-${name}-${size}.png`);
          await screenshotRoot(screen.display, `laptop-${name}-${size}-screen.png`);
        };
        const tab = (name) => showTab(page, screen.display, name);

        await check('record');

        await tab('Triggers');
        await typeInto(page, screen.display, 'input[placeholder="e.g., email, address, phone"]', LONG_KEYWORD);
        await typeInto(page, screen.display, 'textarea[placeholder="e.g., your.name@example.com"]', 'North building, second floor, room 4');
        await clickOnScreen(page, screen.display, 'button', 'Add Trigger');
        await waitForText(page, 'North building, second floor, room 4');
        const row = await longRow(page);
        assert.ok(row.writtenWidth >= 80 && row.writtenHeight > 0 && row.writtenLeft >= row.saidRight, `${size}: ${JSON.stringify(row)}`);
        await clickOnScreen(page, screen.display, 'button', '📥 Import Triggers');
        await answerFileDialog(screen.display, 'Import Dorvalint Triggers', exportFile);
        await waitForText(page, '❌ This file is not a trigger export: it has no version, export date or list of triggers.');
        await page.evaluate(() => document.querySelector('.status-details').setAttribute('open', ''));
        await page.evaluate(() => document.querySelector('.status-details').scrollIntoView({ block: 'center' }));
        await check('triggers-import-error');
        await clickOnScreen(page, screen.display, 'button', '📥 Import Triggers');
        await answerFileDialog(screen.display, 'Import Dorvalint Triggers', knownFile);
        await waitForText(page, 'ℹ️ Nothing new: 2 triggers were already there');
        await check('triggers-nothing-new');

        await tab('Corrections');
        await typeInto(page, screen.display, 'input[placeholder="e.g., Nguyễn, PostgreSQL, Kubernetes"]', 'Nguyen');
        await page.focus('input[placeholder="e.g., Nguyễn, PostgreSQL, Kubernetes"]');
        await page.keyboard.press('Enter');
        await waitForText(page, '❌ Please record your pronunciation before adding the correction');
        await check('corrections-message');

        await tab('Settings');
        await check('settings-audio');
        await clickOnScreen(page, screen.display, '.inner-tab', 'Interface & Controls');
        await clickOnScreen(page, screen.display, 'button', '🎯 Record New Hotkey');
        await page.keyboard.down('Control');
        await page.keyboard.down('Alt');
        await page.keyboard.press('Home');
        await page.keyboard.up('Alt');
        await page.keyboard.up('Control');
        await waitForText(page, 'HOME is not a supported key');
        await page.evaluate(() => document.querySelector('.hotkey-recorder').scrollIntoView({ block: 'center' }));
        await check('settings-hotkey');
        await clickOnScreen(page, screen.display, 'button', 'Cancel');
        // Real keys: openbox keeps Ctrl+Alt+Up.
        await clickOnScreen(page, screen.display, 'button', '🎯 Record New Hotkey');
        await run('xdotool', ['key', 'ctrl+alt+Up'], screen.display);
        await waitForText(page, 'the desktop keeps that combination for itself', 10000);
        await check('settings-hotkey-desktop-kept');

        await clickOnScreen(page, screen.display, '.inner-tab', 'About');
        await clickOnScreen(page, screen.display, 'button', '📝 Click here for feedback');
        await waitForText(page, 'Feedback sending is not configured.');
        await check('feedback-not-configured');
      }, screen.display);
    } finally {
      if (screen !== x) await screen.stop();
    }
  }
});
