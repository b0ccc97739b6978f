// Other X clients that want the clipboard too, against the real program: a
// clipboard manager that fills an emptied clipboard with its old text, a
// client that takes the clipboard over after every write, a slow owner.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb, run } from './lib/xserver.mjs';
import { makeHome, startApp, invoke, waitFor } from './lib/app.mjs';
import { focusedTextField as sharedTextField } from './lib/text-field.mjs';
import { startClipboardClient } from './lib/clipboard-client.mjs';
import { clipboardFromAnotherClient as takeClipboard } from './lib/xclip.mjs';
import { sleep } from './lib/wait.mjs';

let x;
let home;
let app;
let page;
before(async () => {
  x = await startXvfb();
  home = makeHome();
  app = await startApp({ display: x.display, home, env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });
  await app.connect();
  page = await app.page('/index.html');
});
after(async () => {
  await app?.stop();
  home?.remove();
  await x?.stop();
});

const focusedTextField = (title) => sharedTextField(x.display, title);
// The program's paste debounce is 1000 ms: keep the pastes apart.
const pasteGap = () => sleep(1100);

const clipboardFromAnotherClient = (text) => takeClipboard(x.display, text);

test('with a clipboard manager that refills an emptied clipboard, every dictation pastes its own text', async () => {
  const manager = await startClipboardClient(x.display, ['refill']);
  const field = await focusedTextField('Manager target');
  try {
    await clipboardFromAnotherClient('the text copied before the first dictation');
    await manager.waitFor((l) => l.includes('kept the text copied before the first dictation'), 'the manager to keep a copy');
    const expected = [];
    for (let i = 1; i <= 15; i++) {
      await pasteGap();
      const text = `dictation number ${i}. `;
      // As on the road: the clipboard is emptied when the recording starts, and the manager fills it again.
      const refills = manager.count('refilled');
      assert.deepEqual(await invoke(page, 'clear_clipboard_on_recording_start'), { ok: true, value: null });
      await manager.waitFor(() => manager.count('refilled') > refills, 'the manager to refill the emptied clipboard');
      assert.deepEqual(await invoke(page, 'copy_to_clipboard_and_paste', { text }), { ok: true, value: null }, `paste ${i}`);
      expected.push(text);
      await waitFor(() => field.texts.at(-1) === expected.join(''), 5000, `paste ${i} in the field`).catch(() => {});
      assert.equal(field.texts.at(-1), expected.join(''), `after paste ${i}`);
    }
  } finally {
    field.kill();
    manager.kill();
  }
});

// The paste waits for the modifier keys to go up before it looks at the
// clipboard and sends the keys: with Shift held until the other client has
// taken the clipboard over, the take-over surely comes between our write and
// that look.
async function pasteWhileTakenOver(rival, text) {
  const takeOvers = rival.count('took over');
  await run('xdotool', ['keydown', 'shift'], x.display);
  try {
    const answer = invoke(page, 'copy_to_clipboard_and_paste', { text });
    await rival.waitFor(() => rival.count('took over') > takeOvers, 'the other client to take the clipboard over');
    await run('xdotool', ['keyup', 'shift'], x.display);
    return await answer;
  } finally {
    await run('xdotool', ['keyup', 'shift'], x.display).catch(() => {});
  }
}

// What the clipboard holds now, as another client reads it.
function clipboardText() {
  return run('xclip', ['-selection', 'clipboard', '-o'], x.display).catch(() => '');
}

test('a client that takes the clipboard over after our write: the paste takes it back, or pastes nothing and says so', async () => {
  // Once, after our write has been confirmed and while the paste waits for Shift:
  // the check before the keys sees the other text, takes the clipboard back and pastes ours.
  let field = await focusedTextField('Take-over target');
  try {
    await pasteGap();
    await run('xdotool', ['keydown', 'shift'], x.display);
    let answer;
    try {
      answer = invoke(page, 'copy_to_clipboard_and_paste', { text: 'ours after all' });
      // The program serves a selection request only after its write's own
      // confirmation: once our text is read back, the write is settled.
      await waitFor(async () => (await clipboardText()) === 'ours after all', 10000, 'our write on the clipboard');
      await clipboardFromAnotherClient('not yours');
    } finally {
      await run('xdotool', ['keyup', 'shift'], x.display);
    }
    assert.deepEqual(await answer, { ok: true, value: null });
    await waitFor(() => field.texts.includes('ours after all'), 5000, 'the pasted text in the field');
    await app.waitForLine("⚠️ The clipboard does not hold the text to paste (another program's text is on the clipboard), taking it again");
    assert.deepEqual(field.texts, ['ours after all']);
  } finally {
    field.kill();
  }

  // After every write: nothing is pasted, and the answer is a failure that says so.
  const rival = await startClipboardClient(x.display, ['take-over', 'not yours']);
  field = await focusedTextField('Take-over target');
  try {
    await pasteGap();
    const answer = await pasteWhileTakenOver(rival, 'never pasted');
    // Which of our two looks sees the other client first is a race: the write's
    // own confirmation, or the check just before the keys.
    assert.equal(answer.ok, false);
    assert.ok(
      ["Nothing was pasted: another program took over the clipboard (another program's text is on the clipboard)", 'Failed to set clipboard data'].includes(
        answer.error,
      ),
      answer.error,
    );
    assert.ok(rival.count('took over') >= 3, `took over ${rival.count('took over')} times`);
    // A paste keystroke would have brought the other client's text by now.
    await sleep(500);
    assert.deepEqual(field.texts, []);
  } finally {
    field.kill();
    rival.kill();
  }
});

test("after a read from an owner that answers too late, the next read returns the next owner's text", async () => {
  const slow = await startClipboardClient(x.display, ['slow', "the slow owner's text", '1500']);
  try {
    assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: false, error: 'Failed to lock clipboard data' });
    // Its answer to the read's request comes in after the read gave up.
    await slow.waitFor(() => slow.count('answered') >= 1, 'the slow owner to answer');
    await clipboardFromAnotherClient("the next owner's text");
    for (let i = 0; i < 3; i++) {
      assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: true, value: "the next owner's text" }, `read ${i + 1}`);
    }
  } finally {
    slow.kill();
  }
});
