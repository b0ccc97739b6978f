// The clipboard, the paste and the pointer in the real program under its own X
// server, with another X client's text field as the paste's target.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb, run } from './lib/xserver.mjs';
import { makeHome, startApp, invoke, recordEvents, recordedEvents, waitFor } from './lib/app.mjs';
import { startSessionBus } from './lib/session-bus.mjs';
import { focusedTextField as sharedTextField, focusedWindow as sharedFocusedWindow } from './lib/text-field.mjs';
import { clipboardFromAnotherClient as takeClipboard } from './lib/xclip.mjs';
import { sleep } from './lib/wait.mjs';
const DICTATION = 'héllo 😀 world';
let x;
let home;
let app;
let page;
before(async () => {
  x = await startXvfb();
  home = makeHome();
  // No session bus, so no accessibility bus: the caret cannot be asked.
  app = await startApp({ display: x.display, home, env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });
  await app.connect();
  page = await app.page('/index.html');
  await recordEvents(page, ['start-recording', 'stop-and-paste']);
});
after(async () => {
  await app?.stop();
  home?.remove();
  await x?.stop();
});

// Another client's text field on this test's display, focused.
const focusedTextField = (title, options) => sharedTextField(x.display, title, options);

const focusedWindow = () => sharedFocusedWindow(x.display);

const clipboardFromAnotherClient = (bytes, target) => takeClipboard(x.display, bytes, target);

function clipboardSeenByAnotherClient() {
  return run('xclip', ['-o', '-selection', 'clipboard'], x.display).then(
    (text) => ({ ok: true, text }),
    () => ({ ok: false }),
  );
}

// The program's paste debounce is 1000 ms: keep the tests' pastes apart.
async function pasteGap() {
  await sleep(1100);
}

test('a paste lands in the focused text field of another client and stays on the clipboard', async () => {
  await pasteGap();
  const field = await focusedTextField();
  try {
    assert.deepEqual(await invoke(page, 'copy_to_clipboard_and_paste', { text: DICTATION }), { ok: true, value: null });
    await waitFor(() => field.texts.includes(DICTATION), 5000, 'the pasted text in the field');
    assert.equal(await focusedWindow(), field.id);
    assert.equal(field.lostFocus, false);
    assert.deepEqual(await clipboardSeenByAnotherClient(), { ok: true, text: DICTATION });
    assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: true, value: DICTATION });
    // The log names the text's length only.
    await app.waitForLine('📋 Backend: Copying to clipboard and pasting: 13 characters');
    assert.ok(!app.output().includes('héllo'));
  } finally {
    field.kill();
  }
});

test('with Ctrl and Alt still held the text arrives once, after they are released', async () => {
  await pasteGap();
  const field = await focusedTextField();
  const eventsBefore = (await recordedEvents(page)).length;
  try {
    await run('xdotool', ['keydown', 'ctrl+alt'], x.display);
    const answer = invoke(page, 'copy_to_clipboard_and_paste', { text: DICTATION });
    await sleep(300);
    assert.deepEqual(field.texts, [], 'nothing may arrive while the modifiers are held');
    await run('xdotool', ['keyup', 'ctrl+alt'], x.display);
    assert.deepEqual(await answer, { ok: true, value: null });
    await waitFor(() => field.texts.length > 0, 5000, 'the pasted text in the field');
    await sleep(500); // a second paste would have arrived by now
    assert.deepEqual(field.texts, [DICTATION]);
    // Our own hotkey (Ctrl+Alt+V) was not set off by the paste.
    assert.deepEqual((await recordedEvents(page)).slice(eventsBefore), []);
    assert.equal(await focusedWindow(), field.id);
  } finally {
    await run('xdotool', ['keyup', 'ctrl+alt'], x.display).catch(() => {});
    field.kill();
  }
});

test('a paste right after another one is refused and pastes nothing', async () => {
  await pasteGap();
  const field = await focusedTextField();
  try {
    assert.deepEqual(await invoke(page, 'copy_to_clipboard_and_paste', { text: 'one' }), { ok: true, value: null });
    const second = await invoke(page, 'copy_to_clipboard_and_paste', { text: 'two' });
    assert.equal(second.ok, false);
    assert.match(second.error, /^Paste operation debounced: the last paste was \d+ms ago$/);
    await waitFor(() => field.texts.includes('one'), 5000, 'the first paste');
    await sleep(300);
    assert.deepEqual(field.texts, ['one']);
  } finally {
    field.kill();
  }
});

const WORD_PROCESSOR_LINE = '📝 Microsoft Word detected, using specialized approach';
const wordProcessorLines = () => app.lines.filter((l) => l === WORD_PROCESSOR_LINE).length;

test('a window titled like a word processor gets the keys one at a time; the text lands all the same', async () => {
  await pasteGap();
  const field = await focusedTextField('Document1 - Word');
  try {
    const before = wordProcessorLines();
    assert.deepEqual(await invoke(page, 'copy_to_clipboard_and_paste', { text: DICTATION }), { ok: true, value: null });
    await waitFor(() => field.texts.includes(DICTATION), 5000, 'the pasted text in the field');
    assert.equal(wordProcessorLines(), before + 1);
  } finally {
    field.kill();
  }
});

test('clear_clipboard empties a clipboard another client owns; its invalid text is refused once', async () => {
  await clipboardFromAnotherClient('from another client');
  assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: true, value: 'from another client' });
  assert.deepEqual(await invoke(page, 'clear_clipboard'), { ok: true, value: null });
  assert.deepEqual(await clipboardSeenByAnotherClient(), { ok: false });
  assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: true, value: '' });

  await clipboardFromAnotherClient(Buffer.from([0x61, 0x62, 0xff, 0xfe, 0x63]));
  assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: false, error: 'Failed to convert clipboard data to UTF-8' });
  await clipboardFromAnotherClient('valid again');
  assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: true, value: 'valid again' });

  // An image is no text; a large text comes in pieces and whole.
  await clipboardFromAnotherClient(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a]), 'image/png');
  assert.deepEqual(await invoke(page, 'get_clipboard_content'), { ok: true, value: '' });
  const large = 'dictation ünïcode 😀 '.repeat(40000);
  await clipboardFromAnotherClient(large);
  const read = await invoke(page, 'get_clipboard_content');
  assert.equal(read.ok, true, read.error);
  assert.equal(read.value.length, large.length);
  assert.equal(read.value, large);

  assert.deepEqual(await invoke(page, 'clear_clipboard_on_recording_start'), { ok: true, value: null });
  assert.deepEqual(await clipboardSeenByAnotherClient(), { ok: false });
});

test('the pointer position follows the mouse; without a caret the text cursor falls back to it', async () => {
  for (const [px, py] of [
    [123, 456],
    [1500, 20],
  ]) {
    await run('xdotool', ['mousemove', String(px), String(py)], x.display);
    assert.deepEqual(await invoke(page, 'get_cursor_position'), { ok: true, value: [px, py] });
  }
  const field = await focusedTextField();
  try {
    await run('xdotool', ['mousemove', '640', '480'], x.display);
    assert.deepEqual(await invoke(page, 'get_text_cursor_position'), { ok: true, value: [640, 480] });
    await app.waitForLine('⚠️ Text cursor detection failed, falling back to mouse cursor');
    await app.waitForLine('🖱️ Cursor position: (640, 480), Monitor: 0x');
  } finally {
    field.kill();
  }
});

test("with an accessibility bus the text cursor is the focused field's caret", async () => {
  const bus = await startSessionBus();
  const busEnv = { DBUS_SESSION_BUS_ADDRESS: bus.address };
  const otherHome = makeHome();
  const other = await startApp({ display: x.display, home: otherHome, env: busEnv });
  let field;
  try {
    await bus.startAccessibilityBus();
    await other.connect();
    const otherPage = await other.page('/index.html');
    field = await focusedTextField('Caret target', { env: { ...busEnv, QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' } });
    await run('xdotool', ['type', 'hello'], x.display);
    await waitFor(() => field.texts.includes('hello'), 5000, 'the typed text');
    await run('xdotool', ['mousemove', '5', '5'], x.display);
    // The field sits at (100, 600), 400 by 40 pixels; the caret follows "hello".
    const answer = await waitFor(
      async () => {
        const a = await invoke(otherPage, 'get_text_cursor_position');
        return a.ok && a.value[0] !== 5 ? a : null;
      },
      10000,
      'the caret from the accessibility bus',
    );
    const [cx, cy] = answer.value;
    assert.ok(cx > 100 && cx < 500 && cy >= 600 && cy < 640, `caret at ${cx}, ${cy}`);
    await other.waitForLine(`🎯 Text cursor position: (${cx}, ${cy}) via the accessibility bus`);
  } finally {
    field?.kill();
    await other.stop();
    otherHome.remove();
    await bus.stop();
  }
});

// Last: the window manager stays on this display from here on.
test('under a window manager the active window is looked at: the office word processor by its class', async () => {
  x.startClient('openbox');
  await waitFor(
    async () => {
      const out = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], x.display).catch(() => '');
      return out.includes('window id');
    },
    10000,
    'the window manager',
  );
  for (const [title, className, slow] of [
    ['report.odt - LibreOffice Writer', 'libreoffice-writer', true],
    ['sheet.ods - LibreOffice Calc', 'libreoffice-calc', false],
  ]) {
    await pasteGap();
    const field = await focusedTextField(title, { className, windowManager: true });
    try {
      const before = wordProcessorLines();
      assert.deepEqual(await invoke(page, 'copy_to_clipboard_and_paste', { text: title }), { ok: true, value: null });
      await waitFor(() => field.texts.includes(title), 5000, 'the pasted text in the field');
      assert.equal(wordProcessorLines(), before + (slow ? 1 : 0), className);
    } finally {
      field.kill();
    }
  }
});
