// The main window's views in the real program under its own X server: every
// tab with its texts at the smallest and the default window size (with
// screenshots), the hotkey editor changing the global hotkey, the trigger file
// round trip through the shell's dialogs, and the feedback form sending to a
// local server.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { makeHome, startApp, invoke, recordEvents, recordedEvents, waitFor } from './lib/app.mjs';
import {
  answerFileDialog,
  clickOnScreen,
  clippedControls,
  pageText,
  resizeWindow,
  screenshot,
  showTab,
  typeInto,
  waitForMainView,
  waitForSettledWindow,
  waitForText,
} from './lib/page-ui.mjs';
import { sleep } from './lib/wait.mjs';

const FAKE_MICROPHONE = '--no-sandbox --disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream';
let x;
before(async () => {
  x = await startXvfb({ width: 1600, height: 1000 });
});
after(async () => {
  await x?.stop();
});

async function withMainWindow(fn, { env = {} } = {}) {
  const home = makeHome();
  const app = await startApp({ display: x.display, home, env: { QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MICROPHONE, ...env } });
  try {
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    await waitForSettledWindow(page);
    await fn(app, page, home);
  } finally {
    await app.stop();
    home.remove();
  }
}

// Each view, how to reach it, and texts it must show.
const VIEWS = [
  [
    'record',
    (p) => showTab(p, x.display, 'Record'),
    [
      'Click to Record',
      'Hold Ctrl+Alt+V to start',
      'Selected language:',
      'English (EN)',
      'How it works',
      '⏱️ Recording automatically stops after 30 seconds for safety unless you enable Extended Recording Mode in Settings.',
    ],
  ],
  [
    'triggers',
    (p) => showTab(p, x.display, 'Triggers'),
    [
      'Add New Trigger',
      'Examples',
      'How it works?',
      'Manage Triggers',
      'Statistics',
      'Total Triggers',
      'Backup & Restore',
      '📤 Export Triggers',
      '📥 Import Triggers',
    ],
  ],
  [
    'corrections',
    (p) => showTab(p, x.display, 'Corrections'),
    [
      'Add New Personal Correction',
      '🎤 Voice Train',
      'Add Correction',
      'Manage Personal Corrections',
      'No corrections found. Add your first correction above to get started!',
      '📤 Export Corrections',
    ],
  ],
  [
    'settings-audio',
    (p) => showTab(p, x.display, 'Settings'),
    [
      '🎙️ Microphone Settings',
      'Default System Microphone',
      'Apply Microphone Settings',
      '🎤 Microphone Test',
      '🧠 Voice Recognition Model',
      '🌡️ Voice Recognition Temperature',
      '🔇 Background Noise Reduction',
      '⏱️ Extended Recording Mode',
    ],
  ],
  [
    'settings-interface',
    (p) => clickOnScreen(p, x.display, '.inner-tab', 'Interface & Controls'),
    [
      '🌐 Language Settings',
      'Primary Language',
      'Single Language Mode Benefits:',
      '⌨️ Hotkey Configuration',
      'Current Hotkey:',
      '🎯 Record New Hotkey',
      'Reset to Default (Ctrl+Alt+V)',
    ],
  ],
  [
    'settings-about',
    (p) => clickOnScreen(p, x.display, '.inner-tab', 'About'),
    [
      'ℹ️ About Dorvalint',
      'Version: 1.0.12',
      'Publisher: Quillbank-Works',
      '🚀 Key Features',
      '🛠️ Technical Details',
      '📞 Support & Resources',
      '📝 Click here for feedback',
    ],
  ],
];

test('every tab shows its texts, without a clipped control, at 800x600 and at 1200x800', { timeout: 240000 }, async () => {
  await withMainWindow(async (app, page) => {
    for (const [width, height] of [
      [800, 600],
      [1200, 800],
    ]) {
      await resizeWindow(page, invoke, width, height);
      for (const [name, open, texts] of VIEWS) {
        await open(page);
        await sleep(150);
        const shown = await pageText(page);
        for (const text of texts) assert.ok(shown.includes(text), `${name} at ${width}x${height} lacks "${text}"`);
        assert.deepEqual(await clippedControls(page), [], `${name} at ${width}x${height}`);
        await screenshot(page, `${name}-${width}x${height}.png`);
      }
      await clickOnScreen(page, x.display, 'button', '📝 Click here for feedback');
      await waitForText(page, '📝 Send Feedback');
      await screenshot(page, `feedback-${width}x${height}.png`);
      await clickOnScreen(page, x.display, '.feedback-modal button', 'Cancel');
      await showTab(page, x.display, 'Triggers');
      await clickOnScreen(page, x.display, 'button', 'Voice Train');
      await waitForText(page, 'Voice Training for "email"');
      assert.deepEqual(await clippedControls(page), [], `voice training at ${width}x${height}`);
      await screenshot(page, `voice-training-${width}x${height}.png`);
      await page.keyboard.press('Escape');
    }
  });
});

test('the hotkey editor changes the hotkey in the back end, and the new keys start a recording', { timeout: 240000 }, async () => {
  await withMainWindow(async (app, page) => {
    await app.waitForLine('✅ Global shortcut registered: Ctrl+Alt+V');
    await showTab(page, x.display, 'Settings');
    await clickOnScreen(page, x.display, '.inner-tab', 'Interface & Controls');
    await waitForText(page, '✅ Hotkey is registered and active');
    await clickOnScreen(page, x.display, '.hotkey-suggestions button', 'Ctrl+Alt+R');
    await waitForText(page, '✅ Available');
    await clickOnScreen(page, x.display, 'button', 'Apply Hotkey');
    await app.waitForLine('✅ Successfully updated global hotkey to: Ctrl+Alt+R');
    await waitFor(() => page.evaluate(() => document.querySelector('.hotkey-current .key-cap')?.textContent === 'Ctrl+Alt+R'), 5000, 'the new current hotkey');
    assert.equal((await invoke(page, 'get_current_hotkey')).value.display_name, 'Ctrl+Alt+R');

    await recordEvents(page, ['start-recording', 'stop-and-paste']);
    await run('xdotool', ['keydown', 'ctrl+alt+r'], x.display);
    await sleep(1500);
    await run('xdotool', ['keyup', 'ctrl+alt+r'], x.display);
    await waitFor(async () => (await recordedEvents(page)).length >= 2, 5000, 'the recording events');
    assert.deepEqual(
      (await recordedEvents(page)).map((e) => e.name),
      ['start-recording', 'stop-and-paste'],
    );
    // The page took the recording through its road and closed the operation.
    await app.waitForLine('✅ Frontend signaling transcription operation complete', 30000);

    // The Record tab reads the hotkey again when it is shown.
    await showTab(page, x.display, 'Record');
    await waitForText(page, 'Hold Ctrl+Alt+R to start');
  });
});

// Real X key events: the release of Alt or Ctrl still carries that
// modifier's flag, so only the keys themselves tell when the last one is up.
test('the hotkey editor ends its capture when the last key is released, in either order', { timeout: 240000 }, async () => {
  await withMainWindow(async (app, page) => {
    await showTab(page, x.display, 'Settings');
    await clickOnScreen(page, x.display, '.inner-tab', 'Interface & Controls');
    const id = (await run('xdotool', ['search', '--name', 'Dorvalint - Smart Voice to Action'], x.display)).trim().split('\n')[0];
    await run('xdotool', ['windowfocus', '--sync', id], x.display);
    const listening = () => page.evaluate(() => document.body.innerText.includes('Press your desired key combination...'));
    const recorded = () => page.evaluate(() => document.querySelector('.hotkey-recorded .key-cap')?.textContent);
    for (const releases of [
      ['r', 'alt', 'ctrl'],
      ['r', 'ctrl', 'alt'],
      ['ctrl', 'alt', 'r'],
    ]) {
      await clickOnScreen(page, x.display, 'button', '🎯 Record New Hotkey');
      await waitFor(listening, 5000, 'the editor listening');
      for (const key of ['ctrl', 'alt', 'r']) await run('xdotool', ['keydown', key], x.display);
      await waitFor(async () => (await recorded()) === 'Ctrl+Alt+R', 5000, 'Ctrl+Alt+R recorded');
      for (const key of releases.slice(0, -1)) await run('xdotool', ['keyup', key], x.display);
      // Time for a wrong end to show: keys are still held.
      await sleep(300);
      assert.equal(await listening(), true, `still listening with ${releases.at(-1)} held`);
      await run('xdotool', ['keyup', releases.at(-1)], x.display);
      await waitFor(async () => !(await listening()), 5000, `the capture to end after releasing ${releases.join(', ')}`);
      assert.equal(await recorded(), 'Ctrl+Alt+R');
      await clickOnScreen(page, x.display, '.hotkey-recorded button', 'Cancel');
    }
  });
});

// The web engine gives the devices new ids on each load: the choice is found again by its label.
test('the applied microphone is kept across a reload and a restart', { timeout: 240000 }, async () => {
  const home = makeHome();
  const chosen = 'Fake Audio Input 1';
  const shown = (page) =>
    page.evaluate(() => {
      const select = document.querySelector('.settings-section select');
      return { label: select.options[select.selectedIndex]?.textContent, missing: document.body.innerText.includes('is not connected') };
    });
  const open = async () => {
    const app = await startApp({ display: x.display, home, env: { QTWEBENGINE_CHROMIUM_FLAGS: FAKE_MICROPHONE } });
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    await waitForSettledWindow(page);
    await showTab(page, x.display, 'Settings');
    // The microphones are listed after the other choices, and unnamed until the engine names them: wait for the name.
    await waitFor(
      () => page.evaluate((label) => [...document.querySelectorAll('.settings-section select option')].some((o) => o.textContent === label), chosen),
      10000,
      `"${chosen}" listed`,
    );
    return { app, page };
  };
  let app;
  try {
    let page;
    ({ app, page } = await open());
    await page.evaluate((label) => {
      const select = document.querySelector('.settings-section select');
      const option = [...select.options].find((o) => o.textContent === label);
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, option.value);
      select.dispatchEvent(new Event('change', { bubbles: true }));
    }, chosen);
    await clickOnScreen(page, x.display, 'button', 'Apply Microphone Settings');
    await waitForText(page, 'Microphone settings updated successfully');
    const firstId = await page.evaluate(() => localStorage.getItem('selectedMicrophone'));
    assert.deepEqual(await shown(page), { label: chosen, missing: false });

    await page.evaluate(() => window.location.reload());
    page = await app.page('/index.html');
    await waitForMainView(page);
    await showTab(page, x.display, 'Settings');
    await waitFor(async () => (await shown(page)).label === chosen, 10000, `"${chosen}" chosen after the reload`);
    assert.equal((await shown(page)).missing, false);
    const ids = [firstId, await page.evaluate(() => localStorage.getItem('selectedMicrophone'))];

    // As a session logout ends it: the engine writes web storage on the way out.
    process.kill(app.proc.pid, 'SIGTERM');
    await app.exited;
    await app.stop();
    ({ app, page } = await open());
    await waitFor(async () => (await shown(page)).label === chosen, 10000, `"${chosen}" chosen after the restart`);
    assert.equal((await shown(page)).missing, false);
    ids.push(await page.evaluate(() => localStorage.getItem('selectedMicrophone')));
    assert.equal(await page.evaluate(() => localStorage.getItem('selectedMicrophoneLabel')), chosen);
    console.log('microphone ids seen:', ids.join(', '));
  } finally {
    await app?.stop();
    home.remove();
  }
});

test('triggers exported through the save dialog come back through the open dialog', { timeout: 240000 }, async () => {
  await withMainWindow(async (app, page, home) => {
    const file = join(home.home, 'my-triggers.json');
    await showTab(page, x.display, 'Triggers');
    await clickOnScreen(page, x.display, 'button', '📤 Export Triggers');
    await answerFileDialog(x.display, 'Export Dorvalint Triggers', file);
    await waitForText(page, `✅ Successfully exported 4 triggers to ${file}`);
    assert.ok(existsSync(file));
    const exported = JSON.parse(readFileSync(file, 'utf8'));
    assert.equal(exported.version, '1.0.0');
    assert.deepEqual(
      exported.triggers.map((t) => t.keyword),
      ['email', 'address', 'phone', 'signature'],
    );

    await page.evaluate(() =>
      [...document.querySelectorAll('.item-row')]
        .find((r) => r.querySelector('.item-keyword')?.textContent === 'phone')
        .querySelector('[title="Delete this trigger"]')
        .click(),
    );
    await waitFor(
      async () => !(await page.evaluate(() => [...document.querySelectorAll('.item-keyword')].some((k) => k.textContent === 'phone'))),
      5000,
      'phone deleted',
    );

    await clickOnScreen(page, x.display, 'button', '📥 Import Triggers');
    await answerFileDialog(x.display, 'Import Dorvalint Triggers', file);
    await waitForText(page, '✅ Successfully imported 1 trigger (3 skipped)');
    const keywords = await page.evaluate(() => [...document.querySelectorAll('.item-keyword')].map((k) => k.textContent));
    assert.deepEqual(keywords, ['email', 'address', 'signature', 'phone']);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('dorvalint_triggers')).find((t) => t.keyword === 'phone'));
    assert.equal(stored.replacement, exported.triggers[2].replacement);
  });
});

test('the feedback form sends to the configured endpoint and shows the remaining quota', { timeout: 240000 }, async () => {
  const received = [];
  const server = createServer((request, response) => {
    let body = '';
    request.on('data', (chunk) => {
      body += chunk;
    });
    request.on('end', () => {
      received.push({ url: request.url, type: request.headers['content-type'], body: JSON.parse(body) });
      response.writeHead(200, { 'Content-Type': 'application/json' }).end('{"ok":true}');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const endpoint = `http://127.0.0.1:${server.address().port}/feedback-hook`;
  try {
    await withMainWindow(
      async (app, page) => {
        await showTab(page, x.display, 'Settings');
        await clickOnScreen(page, x.display, '.inner-tab', 'About');
        await clickOnScreen(page, x.display, 'button', '📝 Click here for feedback');
        await waitForText(page, '5 of 5 submissions remaining this hour');
        await typeInto(page, x.display, 'input[placeholder="Your name"]', 'Ann');
        await typeInto(page, x.display, 'textarea', '  Dictation works well in my editor.  ');
        await waitForText(page, '38/5000 characters');
        await clickOnScreen(page, x.display, '.feedback-modal button', '📤 Send Feedback');
        await waitForText(page, '✅ Thank you for your feedback! We appreciate your input.', 20000);
        assert.equal(received.length, 1);
        assert.equal(received[0].url, '/feedback-hook');
        assert.match(received[0].type, /application\/json/);
        assert.deepEqual(
          { name: received[0].body.name, email: received[0].body.email, message: received[0].body.message, rating: received[0].body.rating },
          { name: 'Ann', email: null, message: 'Dictation works well in my editor.', rating: 5 },
        );
        await clickOnScreen(page, x.display, 'button', '📝 Click here for feedback');
        await waitForText(page, '4 of 5 submissions remaining this hour');
      },
      { env: { FEEDBACK_WEBHOOK_URL: endpoint, NO_PROXY: '127.0.0.1', no_proxy: '127.0.0.1' } },
    );
  } finally {
    server.close();
  }
});

test('without a feedback endpoint the form says so as it opens and sends nothing', { timeout: 240000 }, async () => {
  await withMainWindow(
    async (app, page) => {
      const record = {
        name: null,
        email: null,
        feedback_type: 'general',
        rating: 5,
        message: 'A probe of the endpoint setting.',
        app_version: '1.0.11',
        timestamp: new Date().toISOString(),
      };
      const probe = await invoke(page, 'submit_feedback', { feedbackData: record });
      assert.equal(probe.error, 'Feedback sending is not configured.');
      await showTab(page, x.display, 'Settings');
      await clickOnScreen(page, x.display, '.inner-tab', 'About');
      await clickOnScreen(page, x.display, 'button', '📝 Click here for feedback');
      // Said as the form opens, before anything is written; no quota to speak of.
      await waitForText(page, 'Feedback sending is not configured. Set FEEDBACK_WEBHOOK_URL in the environment or in a .env file to send feedback.');
      assert.ok(!(await pageText(page)).includes('submissions remaining'));
      await typeInto(page, x.display, 'textarea', 'Dictation works well in my editor.');
      assert.equal(
        await page.evaluate(() => [...document.querySelectorAll('.feedback-modal button')].find((b) => b.textContent.includes('Send Feedback')).disabled),
        true,
      );
      assert.equal((await invoke(page, 'get_feedback_rate_limit_status')).value[1], 5);
    },
    { env: { FEEDBACK_WEBHOOK_URL: '' } },
  );
});
