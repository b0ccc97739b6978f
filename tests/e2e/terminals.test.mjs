// A paste into real terminals (xterm, st, and lxterminal as a VTE terminal)
// in the real program: the text arrives in what the shell reads, byte for
// byte, whether the paste command or a spoken dictation brought it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, waitFor } from './lib/app.mjs';
import { dictate, dictationTestFile } from './lib/dictation.mjs';
import { fileTarget, openTerminal } from './lib/paste-clients.mjs';
import { sleep } from './lib/wait.mjs';

const TEXTS = {
  'one line': 'héllo wörld, dictated into a terminal: 42 € 😀',
  'two lines': 'first line of the note\nsecond line: 42 € 😀',
};
const TERMINAL_LINE = '🖥️ Terminal detected, pasting the primary selection with Shift+Insert';
const file = dictationTestFile({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });

for (const terminal of ['xterm', 'st', 'lxterminal']) {
  for (const [shape, text] of Object.entries(TEXTS)) {
    test(`a paste of ${shape} into ${terminal} arrives in what the shell reads byte for byte`, async () => {
      await sleep(1100); // the program's paste debounce
      const { x, home, setup } = file;
      const out = join(home.home, `${terminal}-${shape.replace(' ', '-')}.out`);
      const window = await openTerminal(x.display, home, terminal, out);
      try {
        const before = setup.app.count(TERMINAL_LINE);
        assert.deepEqual(await invoke(setup.page, 'copy_to_clipboard_and_paste', { text }), { ok: true, value: null });
        const expected = Buffer.from(text, 'utf8');
        await waitFor(() => readFileSync(out).length >= expected.length, 10000, `the text in what ${terminal}'s shell reads`).catch(() => {});
        assert.deepEqual(readFileSync(out).toString('utf8'), text);
        assert.deepEqual(readFileSync(out), expected);
        assert.equal(setup.app.count(TERMINAL_LINE), before + 1);
      } finally {
        window.kill();
      }
    });
  }
}

test('a spoken dictation into st arrives in what its shell reads', { timeout: 90000 }, async () => {
  const { x, home, setup } = file;
  const out = join(home.home, 'st-dictation.out');
  const window = await openTerminal(x.display, home, 'st', out);
  try {
    const result = await dictate(setup, x, 'send it to trigger email', { target: fileTarget(window, out) });
    assert.equal(result.text, 'Send it to your.name@example.com.');
    assert.equal(result.closed, true, 'the operation is closed');
  } finally {
    window.kill();
  }
});
