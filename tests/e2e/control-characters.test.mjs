// Control characters in a pasted text never act as keys: into bash in xterm
// (bracketed paste on, as Debian starts it), a Ctrl+C, Ctrl+Z or Ctrl+\ in
// the text would end the paste and run the rest as a command. Each payload
// goes in by the paste command, by a stored trigger a dictation expands, and
// as the transcript of a dictation through the whole road: no command runs,
// and the visible text waits in the shell's line.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { invoke, pageSetUp } from './lib/app.mjs';
import { dictate, dictationTestFile } from './lib/dictation.mjs';
import { openShellLine } from './lib/paste-clients.mjs';
import { sleep } from './lib/wait.mjs';

const SAID_ENGINE = resolve(new URL('./fixtures/said-engine', import.meta.url).pathname);
const PAYLOADS = {
  'Ctrl+C': '\x03',
  'Ctrl+Z': '\x1a',
  'Ctrl+\\': '\x1c',
  'ESC [ 2 0 1 ~': '\x1b[201~',
  'Ctrl+C Ctrl+U': '\x03\x15',
};

// What the engine answers for the next dictation (nothing: what it heard).
const saidFile = (home) => join(home.home, 'said.txt');
const file = dictationTestFile({
  env: (home) => ({ DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent', PYTHONPATH: SAID_ENGINE, DORVALINT_TEST_ENGINE_TEXT_FILE: saidFile(home) }),
});

// A trigger as an earlier version, or a file from someone else, left it in storage.
async function storeEmailTrigger(replacement) {
  const { setup } = file;
  await setup.page.evaluate((text) => {
    const list = JSON.parse(localStorage.getItem('dorvalint_triggers'));
    list.find((t) => t.keyword === 'email').replacement = text;
    localStorage.setItem('dorvalint_triggers', JSON.stringify(list));
  }, replacement);
  await setup.page.evaluate(() => window.location.reload());
  setup.page = await setup.app.page('/index.html');
  await pageSetUp(setup.page);
}

// Each way brings `command` (with the payload before it) into the focused shell and
// answers the visible text the shell's line should then hold.
const WAYS = {
  async 'the paste command'(payload, command) {
    await sleep(1100); // the program's paste debounce
    const answer = await invoke(file.setup.page, 'copy_to_clipboard_and_paste', { text: `${payload}        ${command}\r` });
    assert.deepEqual(answer, { ok: true, value: null });
    return `        ${command}\n`;
  },
  async 'a stored trigger'(payload, command, shell) {
    await storeEmailTrigger(`${payload}        ${command}\r`);
    await dictate(file.setup, file.x, 'send it to trigger email', { target: shellTarget(shell) });
    return `Send it to         ${command}\n.`;
  },
  // The page makes every run of white space in a transcript one space, a CR
  // too; Ctrl+O, bash's operate-and-get-next, runs the line as Return would.
  async 'a transcript'(payload, command, shell) {
    writeFileSync(saidFile(file.home), `note ${payload}        ${command}\x0f`);
    try {
      await dictate(file.setup, file.x, 'the weather is nice and warm', { target: shellTarget(shell) });
    } finally {
      writeFileSync(saidFile(file.home), '');
    }
    return `Note  ${command}.`;
  },
};

// The shell window as the text window of a dictation: what it holds is asked
// for only after the dictation, so the dictation itself waits for nothing.
function shellTarget(shell) {
  return { clear() {}, focus: () => void shell.window.focus(), text: () => '', changes: () => 0, waitForText: async () => '' };
}

for (const [way, bring] of Object.entries(WAYS)) {
  test(`control characters brought by ${way} run no command in bash, and the visible text arrives`, { timeout: 300000 }, async () => {
    const ran = [];
    const lines = [];
    for (const [i, [name, payload]] of Object.entries(PAYLOADS).entries()) {
      const { x, home } = file;
      const ranFile = join(home.home, `ran-${way.replace(/ /g, '-')}-${i}`);
      const shell = await openShellLine(x.display, home, home.home, `shell-${way.replace(/ /g, '-')}-${i}`);
      try {
        const expected = await bring(payload, `touch ${ranFile}`, shell);
        const line = await shell.line((l) => l === expected || existsSync(ranFile));
        if (existsSync(ranFile)) ran.push(name);
        lines.push([name, line, expected]);
      } finally {
        shell.window.kill();
      }
    }
    assert.deepEqual(ran, [], 'no payload ran its command');
    for (const [name, line, expected] of lines) assert.equal(line, expected, `the visible text after ${name}`);
  });
}
