// Real X clients a paste goes into, each telling what it received through a
// file its own program writes: a terminal whose shell copies the bytes it
// reads, Emacs writing its buffer at every change, and an interactive bash in
// xterm that writes the line it holds (not run) when Ctrl+T is pressed.
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { run } from './xserver.mjs';
import { waitFor } from './wait.mjs';

const LOCALE = { LANG: 'C.UTF-8', LC_ALL: 'C.UTF-8' };

// Starts the program and gives its window the focus; `className` is its WM_CLASS class.
// A window of an earlier client of the same class may not be gone yet: only a new one counts.
export async function openClient(display, home, { command, args, className }) {
  const windows = async () => {
    const found = await run('xdotool', ['search', '--onlyvisible', '--class', `^${className}$`], display).catch(() => '');
    return found.trim().split('\n').filter(Boolean);
  };
  const earlier = new Set(await windows());
  const child = spawn(command, args, { env: { ...process.env, ...LOCALE, DISPLAY: display, HOME: home.home }, stdio: 'ignore' });
  const id = await waitFor(async () => (await windows()).filter((w) => !earlier.has(w)).at(-1), 20000, `the ${command} window`);
  const focus = () => run('xdotool', ['windowfocus', '--sync', id], display);
  await focus();
  return { id, focus, kill: () => child.kill('SIGKILL') };
}

// The shell reads the terminal's bytes as they come (no line editing) and
// copies them to `out`.
export const copyToFile = (out) => `stty -icanon -echo; exec cat >> ${out}`;

export const TERMINALS = {
  xterm: { command: 'xterm', className: 'XTerm', args: (shell) => ['-u8', '-e', 'bash', '-c', shell] },
  // Debian's stterm: its window class is st-256color.
  st: { command: 'st', className: 'st-256color', args: (shell) => ['-e', 'bash', '-c', shell] },
  // A VTE terminal; --no-remote keeps it a process of its own.
  lxterminal: { command: 'lxterminal', className: 'Lxterminal', args: (shell) => ['--no-remote', '-e', `bash -c '${shell}'`] },
};

export function openTerminal(display, home, name, out) {
  writeFileSync(out, '');
  const terminal = TERMINALS[name];
  return openClient(display, home, { command: terminal.command, className: terminal.className, args: terminal.args(copyToFile(out)) });
}

// Emacs as a user starts it, with a fresh buffer that is written to `out`
// (UTF-8, LF) after every change.
export function openEmacs(display, home, out) {
  writeFileSync(out, '');
  const lisp = `(progn (switch-to-buffer (get-buffer-create "dictation"))
    (add-hook 'after-change-functions
      (lambda (&rest _) (let ((coding-system-for-write 'utf-8-unix)) (write-region nil nil ${JSON.stringify(out)} nil 0))) nil t))`;
  return openClient(display, home, { command: 'emacs-gtk', className: 'Emacs-gtk', args: ['-Q', '--eval', lisp] });
}

// What the client wrote to `out`, as a text window for a dictation (see dictation.mjs).
export function fileTarget(window, out) {
  const text = () => (existsSync(out) ? readFileSync(out, 'utf8') : '');
  let seen = text();
  let changes = 0;
  const poll = () => {
    const now = text();
    if (now !== seen) {
      seen = now;
      changes++;
    }
    return now;
  };
  return {
    text: poll,
    changes: () => (poll(), changes),
    clear() {},
    focus: () => void window.focus(),
    // Resolves once the text passes the check (or after `timeoutMs` with what it holds).
    async waitForText(check = (t) => t.trim().length > 0, timeoutMs = 20000) {
      await waitFor(() => check(poll()), timeoutMs, `text in ${out}`).catch(() => {});
      return poll();
    },
  };
}

// Bash as Debian starts it in xterm (bracketed paste on), whose Ctrl+T
// writes the line it holds to a file without running it.
export async function openShellLine(display, home, folder, name) {
  const out = `${folder}/${name}.line`;
  const rc = `${folder}/${name}.bashrc`;
  writeFileSync(rc, `PS1='$ '\nbind -x '"\\C-t": printf "%s" "$READLINE_LINE" > ${out}.part && mv ${out}.part ${out}'\n`);
  const window = await openClient(display, home, { command: 'xterm', className: 'XTerm', args: ['-u8', '-e', 'bash', '--rcfile', rc, '-i'] });
  return {
    window,
    // The line the shell holds, once `done` says it is complete (or after the bound, as it is then).
    async line(done, timeoutMs = 10000) {
      let last = '';
      await waitFor(
        async () => {
          rmSync(out, { force: true });
          await run('xdotool', ['key', 'ctrl+t'], display);
          const written = await waitFor(() => existsSync(out) && { text: readFileSync(out, 'utf8') }, 2000, 'the line').catch(() => null);
          last = written ? written.text : '';
          return done(last);
        },
        timeoutMs,
        'the shell line',
      ).catch(() => {});
      return last;
    },
  };
}
