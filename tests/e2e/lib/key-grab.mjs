// Another X client that holds a key combination (XGrabKey) until it is
// released, as a program that took our hotkey first does.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { BINARY } from './app.mjs';

const GRAB_TOOL = join(dirname(BINARY), 'tests', 'os', 'x11', 'x11_grab_key');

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
  if (answer !== 'grabbed') throw new Error(`${GRAB_TOOL} answered "${answer}" for ${combination}`);
  return { release: () => child.kill('SIGKILL') };
}
