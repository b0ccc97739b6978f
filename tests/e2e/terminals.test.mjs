// A paste into real clients that take Shift+Insert instead of Ctrl+V
// (xterm, st, lxterminal as a VTE terminal, and Emacs) in the real program:
// the text arrives in what the shell reads, or at Emacs's point, byte for
// byte, whether the paste command or a spoken dictation brought it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { invoke, waitFor } from './lib/app.mjs';
import { dictate, dictationTestFile } from './lib/dictation.mjs';
import { fileTarget, openEmacs, openTerminal } from './lib/paste-clients.mjs';
import { sleep } from './lib/wait.mjs';

const TEXTS = {
  'one line': 'héllo wörld, dictated here: 42 € 😀',
  'two lines': 'first line of the note\nsecond line: 42 € 😀',
};
const TERMINAL_LINE = '🖥️ Terminal detected, pasting the primary selection with Shift+Insert';
const terminal = (name) => ({ open: (x, home, out) => openTerminal(x.display, home, name, out), line: TERMINAL_LINE });
const CLIENTS = {
  xterm: terminal('xterm'),
  st: terminal('st'),
  lxterminal: terminal('lxterminal'),
  Emacs: { open: (x, home, out) => openEmacs(x.display, home, out), line: '📝 Emacs detected, pasting the clipboard with Shift+Insert' },
};
const file = dictationTestFile({ env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });

// The client's window, open for `use` with the file it writes what it received to.
async function withClient(name, label, use) {
  const { x, home } = file;
  const out = join(home.home, `${name}-${label.replace(/ /g, '-')}.out`);
  const window = await CLIENTS[name].open(x, home, out);
  try {
    await use(window, out);
  } finally {
    window.kill();
  }
}

for (const name of Object.keys(CLIENTS)) {
  for (const [shape, text] of Object.entries(TEXTS)) {
    test(`a paste of ${shape} into ${name} arrives byte for byte`, async () => {
      await sleep(1100); // the program's paste debounce
      const { setup } = file;
      await withClient(name, shape, async (_window, out) => {
        const before = setup.app.count(CLIENTS[name].line);
        assert.deepEqual(await invoke(setup.page, 'copy_to_clipboard_and_paste', { text }), { ok: true, value: null });
        const expected = Buffer.from(text, 'utf8');
        await waitFor(() => readFileSync(out).length >= expected.length, 10000, `the text in ${name}`).catch(() => {});
        assert.deepEqual(readFileSync(out).toString('utf8'), text);
        assert.deepEqual(readFileSync(out), expected);
        assert.equal(setup.app.count(CLIENTS[name].line), before + 1);
      });
    });
  }
}

for (const name of ['st', 'Emacs']) {
  test(`a spoken dictation into ${name} arrives`, { timeout: 90000 }, async () => {
    await withClient(name, 'dictation', async (window, out) => {
      const result = await dictate(file.setup, file.x, 'send it to trigger email', { target: fileTarget(window, out) });
      assert.equal(result.text, 'Send it to your.name@example.com.');
      assert.equal(result.closed, true, 'the operation is closed');
    });
  });
}
