// A benchmark's command line: options with a value (`--name N`), flags
// (`--name`) and the programs to run, made absolute.
import { resolve } from 'node:path';

export function benchArgs(argv, valued) {
  const option = (name, fallback) => {
    const at = argv.indexOf(name);
    return at >= 0 ? Number(argv[at + 1]) : fallback;
  };
  const flag = (name) => argv.includes(name);
  const programs = argv.filter((a, i) => !a.startsWith('--') && !valued.includes(argv[i - 1])).map((a) => resolve(a));
  return { option, flag, programs };
}

export function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const mid = Math.floor(s.length / 2);
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}
