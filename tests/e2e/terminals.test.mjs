// A paste into real terminals (xterm, and lxterminal as a VTE terminal) in
// the real program: the text arrives in the line the shell reads, byte for byte.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { makeHome, startApp, invoke, waitFor } from './lib/app.mjs';
import { sleep } from './lib/wait.mjs';

const TEXT = 'héllo wörld, dictated into a terminal: 42 € 😀';
let x;
let home;
let app;
let page;
let folder;
before(async () => {
  x = await startXvfb();
  home = makeHome();
  folder = mkdtempSync(join(tmpdir(), 'dorvalint-terminal-'));
  app = await startApp({ display: x.display, home, env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent' } });
  await app.connect();
  page = await app.page('/index.html');
});
after(async () => {
  await app?.stop();
  home?.remove();
  await x?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// The shell in the terminal takes the text's bytes as the terminal hands them
// on (no line editing, so nothing waits for a Return that could overtake the
// paste) and writes exactly those to `out`.
const BYTES = Buffer.byteLength(TEXT, 'utf8');
const readLine = (out) => `stty -icanon -echo; head -c ${BYTES} > ${out}.part && mv ${out}.part ${out}`;

const TERMINALS = [
  { name: 'xterm', className: 'XTerm', args: (out) => ['-u8', '-e', 'bash', '-c', readLine(out)] },
  // A VTE terminal; --no-remote keeps it a process of its own.
  { name: 'lxterminal', className: 'Lxterminal', args: (out) => ['--no-remote', '-e', `bash -c '${readLine(out)}'`] },
];

async function openTerminal(terminal, out) {
  const child = spawn(terminal.name, terminal.args(out), {
    env: { ...process.env, DISPLAY: x.display, LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8', HOME: home.home },
    stdio: 'ignore',
  });
  const id = await waitFor(
    async () => {
      const found = await run('xdotool', ['search', '--onlyvisible', '--class', terminal.className], x.display).catch(() => '');
      return found.trim().split('\n').filter(Boolean).at(-1);
    },
    15000,
    `the ${terminal.name} window`,
  );
  await run('xdotool', ['windowfocus', '--sync', id], x.display);
  return { id, kill: () => child.kill('SIGKILL') };
}

for (const terminal of TERMINALS) {
  test(`a paste into ${terminal.name} arrives in the shell's line byte for byte`, async () => {
    await sleep(1100); // the program's paste debounce
    const out = join(folder, `${terminal.name}.out`);
    const window = await openTerminal(terminal, out);
    try {
      const before = app.count('🖥️ Terminal detected, pasting the primary selection with Shift+Insert');
      assert.deepEqual(await invoke(page, 'copy_to_clipboard_and_paste', { text: TEXT }), { ok: true, value: null });
      await waitFor(() => existsSync(out), 10000, `the text in the line ${terminal.name}'s shell reads`);
      assert.deepEqual(readFileSync(out), Buffer.from(TEXT, 'utf8'));
      assert.equal(app.count('🖥️ Terminal detected, pasting the primary selection with Shift+Insert'), before + 1);
    } finally {
      window.kill();
    }
  });
}
