// The test X server's keyboard as another X client changes it: its layout
// (setxkbmap), the key code that carries a key symbol now, its locked group,
// and a combination held by another client (a passive grab).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { BINARY } from './app.mjs';
import { run } from './xserver.mjs';

const GRAB_TOOL = join(dirname(BINARY), 'tests', 'os', 'x11', 'x11_grab_key');

export const setLayout = (display, args) => run('setxkbmap', args, display);

// The first key code whose first symbol is `keysym` ("v"), as a fresh client reads the map.
export async function keycodeOf(display, keysym) {
  const table = await run('xmodmap', ['-pke'], display);
  const line = table.split('\n').find((l) => new RegExp(`^keycode\\s+\\d+ = ${keysym}\\b`).test(l));
  assert.ok(line, `no key carries ${keysym}`);
  return Number(line.match(/^keycode\s+(\d+)/)[1]);
}

// Locks the keyboard group (0 the first layout, 1 the second) as a layout switcher does.
export function lockGroup(display, group) {
  const script = [
    'import ctypes, sys',
    "x = ctypes.CDLL('libX11.so.6')",
    'x.XOpenDisplay.restype = ctypes.c_void_p',
    'd = ctypes.c_void_p(x.XOpenDisplay(None))',
    'assert d.value, "no display"',
    'assert x.XkbLockGroup(d, 0x100, int(sys.argv[1]))', // XkbUseCoreKbd
    'x.XSync(d, 0)',
  ].join('\n');
  return run('/usr/bin/python3', ['-c', script, String(group)], display);
}

// Another X client that holds the combination ("ctrl+alt+v") until released.
export async function holdElsewhere(display, combination) {
  const child = spawn(GRAB_TOOL, [combination], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'] });
  const answer = await new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (c) => {
      text += c;
      if (text.includes('\n')) resolve(text.trim());
    });
    child.on('exit', (code) => reject(new Error(`${GRAB_TOOL} exited with ${code}`)));
  });
  assert.equal(answer, 'grabbed');
  const ended = new Promise((resolve) => child.once('exit', resolve));
  return {
    // Resolves once the client is gone, and its grab with it.
    release: () => {
      child.kill('SIGKILL');
      return ended;
    },
  };
}
