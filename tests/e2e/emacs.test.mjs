// A paste into Emacs in the real program: Ctrl+V would scroll there, so the
// text goes by Shift+Insert from the clipboard and arrives at point byte for
// byte, whether the paste command or a spoken dictation brought it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, waitFor } from './lib/app.mjs';
import { dictate, dictationTestFile } from './lib/dictation.mjs';
import { fileTarget, openEmacs } from './lib/paste-clients.mjs';
import { sleep } from './lib/wait.mjs';

const EMACS_LINE = '📝 Emacs detected, pasting the clipboard with Shift+Insert';
const file = dictationTestFile({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });

for (const [shape, text] of Object.entries({
  'one line': 'héllo wörld, dictated into Emacs: 42 € 😀',
  'two lines': 'first line of the note\nsecond line: 42 € 😀',
})) {
  test(`a paste of ${shape} into Emacs arrives at point byte for byte`, async () => {
    await sleep(1100); // the program's paste debounce
    const { x, home, setup } = file;
    const out = join(home.home, `emacs-${shape.replace(' ', '-')}.txt`);
    const window = await openEmacs(x.display, home, out);
    try {
      const before = setup.app.count(EMACS_LINE);
      assert.deepEqual(await invoke(setup.page, 'copy_to_clipboard_and_paste', { text }), { ok: true, value: null });
      await waitFor(() => readFileSync(out, 'utf8') === text, 10000, 'the text in the Emacs buffer').catch(() => {});
      assert.deepEqual(readFileSync(out), Buffer.from(text, 'utf8'));
      assert.equal(setup.app.count(EMACS_LINE), before + 1);
    } finally {
      window.kill();
    }
  });
}

test('a spoken dictation into Emacs arrives at point', { timeout: 90000 }, async () => {
  const { x, home, setup } = file;
  const out = join(home.home, 'emacs-dictation.txt');
  const window = await openEmacs(x.display, home, out);
  try {
    const result = await dictate(setup, x, 'send it to trigger email', { target: fileTarget(window, out) });
    assert.equal(result.text, 'Send it to your.name@example.com.');
    assert.equal(result.closed, true, 'the operation is closed');
  } finally {
    window.kill();
  }
});
