// Another X client that plays with the clipboard (tests/os/x11/clipboard_client):
// a clipboard manager that fills an emptied clipboard again with its old text,
// a client that takes the clipboard over after every write, a slow owner.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { BINARY, waitFor } from './app.mjs';

const CLIENT = join(dirname(BINARY), 'tests', 'os', 'x11', 'clipboard_client');

// Resolves once the client listens; `lines` collects what it reports ("kept HEX",
// "refilled HEX", "took over", "answered"), with the hex turned back into text.
export async function startClipboardClient(display, args) {
  const child = spawn(CLIENT, args, { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'pipe', 'inherit'] });
  const client = { lines: [], kill: () => child.kill('SIGKILL') };
  client.count = (prefix) => client.lines.filter((l) => l.startsWith(prefix)).length;
  client.waitFor = (check, what, timeoutMs = 10000) => waitFor(() => check(client.lines), timeoutMs, what);
  await new Promise((resolve, reject) => {
    let rest = '';
    child.stdout.on('data', (chunk) => {
      rest += chunk;
      const parts = rest.split('\n');
      rest = parts.pop();
      for (const line of parts) {
        if (line === 'ready') resolve();
        const [word, hex] = line.split(' ');
        const withText = word === 'kept' || word === 'refilled';
        client.lines.push(withText ? `${word} ${Buffer.from(hex, 'hex').toString('utf8')}` : line);
      }
    });
    child.on('exit', (code) => reject(new Error(`${CLIENT} exited with ${code}`)));
  });
  return client;
}
