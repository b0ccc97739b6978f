// Another X client's text field, the target of the program's pastes.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { run } from './xserver.mjs';
import { BINARY, waitFor } from './app.mjs';

const TEXT_FIELD = join(dirname(BINARY), 'tests', 'desktop', 'text_field_client');

export async function focusedWindow(display) {
  return (await run('xdotool', ['getwindowfocus'], display)).trim();
}

// Opens the field on the display and gives it the keyboard focus; it reports every change of its text.
// With a window manager running, `windowManager` has it activate the field (focus alone would not stick).
export async function focusedTextField(display, title = 'Paste target', { env = {}, className, windowManager = false } = {}) {
  const args = className ? [title, className] : [title];
  const child = spawn(TEXT_FIELD, args, { env: { ...process.env, DISPLAY: display, ...env }, stdio: ['ignore', 'pipe', 'inherit'] });
  const field = { texts: [], lostFocus: false, kill: () => child.kill('SIGKILL') };
  const ready = new Promise((resolve, reject) => {
    let rest = '';
    child.stdout.on('data', (chunk) => {
      rest += chunk;
      const lines = rest.split('\n');
      rest = lines.pop();
      for (const line of lines) {
        if (line.startsWith('ready ')) resolve(line.slice(6));
        if (line.startsWith('text ')) field.texts.push(Buffer.from(line.slice(5), 'hex').toString('utf8'));
        if (line === 'focus lost') field.lostFocus = true;
      }
    });
    child.on('exit', (code) => reject(new Error(`${TEXT_FIELD} exited with ${code}`)));
  });
  field.id = await ready;
  await run('xdotool', [windowManager ? 'windowactivate' : 'windowfocus', '--sync', field.id], display);
  await waitFor(async () => (await focusedWindow(display)) === field.id, 5000, 'the text field to have the focus');
  return field;
}
