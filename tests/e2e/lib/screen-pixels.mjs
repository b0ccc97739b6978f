// The X screen as the user sees it: a root screenshot, kept as a PNG to look
// at, and its pixels read back as RGB.
import { readFileSync, rmSync } from 'node:fs';
import { run } from './xserver.mjs';

export async function screenPixels(display, file) {
  await run('import', ['-window', 'root', file], display);
  const [width, height] = (await run('identify', ['-format', '%w %h', file], display)).trim().split(' ').map(Number);
  const raw = `${file}.rgb`;
  await run('convert', [file, '-depth', '8', `rgb:${raw}`], display);
  const bytes = readFileSync(raw);
  rmSync(raw);
  return {
    width,
    height,
    at(x, y) {
      const i = (y * width + x) * 3;
      return [bytes[i], bytes[i + 1], bytes[i + 2]];
    },
  };
}
