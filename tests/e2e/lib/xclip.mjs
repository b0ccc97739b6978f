// Another X client's clipboard, through xclip.
import { spawn } from 'node:child_process';
import { waitFor } from './wait.mjs';

function xclip(display, args, input) {
  return new Promise((resolve, reject) => {
    const child = spawn('xclip', ['-selection', 'clipboard', ...args], { env: { ...process.env, DISPLAY: display } });
    const out = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.on('error', reject);
    child.on('exit', (code) => resolve({ code, bytes: Buffer.concat(out) }));
    if (input === undefined) child.stdin.end();
    else child.stdin.end(input);
  });
}

// The clipboard's bytes in that target as another client reads them; null when nobody offers them.
export async function clipboardBytes(display, target = 'UTF8_STRING') {
  const { code, bytes } = await xclip(display, ['-o', '-t', target]);
  return code === 0 ? bytes : null;
}

// Another client takes the clipboard with these bytes and stays as its owner.
// xclip's first process exits as soon as it has forked the owner, which may
// not have taken the selection yet: done once the bytes read back.
export async function clipboardFromAnotherClient(display, bytes, target = 'UTF8_STRING') {
  const wanted = Buffer.from(bytes);
  const { code } = await xclip(display, ['-t', target, '-i'], wanted);
  if (code !== 0) throw new Error(`xclip exited with ${code}`);
  await waitFor(async () => (await clipboardBytes(display, target))?.equals(wanted), 10000, `the clipboard to hold the other client's ${target}`);
}
