// What the page's stores are made over, for tests: in-memory storage, a hand
// clock, seeded ids and a fingerprinter over a WAV decoder, with every log and
// error line kept.
import { createFingerprinter } from '../audio/fingerprinter';
import { createMemoryStorage, type KeyValueStorage } from '../storage';
import { wavDecoding } from './fake-audio';

export interface StoreDepsOptions {
  storage?: KeyValueStorage;
  start?: number;
}

export function storeDeps(options: StoreDepsOptions = {}) {
  let clock = options.start ?? Date.UTC(2026, 0, 2, 3, 4, 5, 6);
  let seed = 1;
  const random = () => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  };
  const storage = options.storage ?? createMemoryStorage();
  const decoding = wavDecoding();
  const cachedKeys: string[] = [];
  const lines: string[] = [];
  const errors: string[] = [];
  const fingerprinter = createFingerprinter({
    createContext: decoding.factory,
    audioCache: {
      cacheAudioFingerprint: async (_r, key) => {
        cachedKeys.push(key);
      },
    },
    random,
    error: (line) => errors.push(String(line)),
  });
  const now = () => clock;
  return {
    // What a store takes.
    deps: {
      storage,
      fingerprinter,
      random,
      now,
      log: (line: unknown) => {
        lines.push(String(line));
      },
      error: (line: unknown) => {
        errors.push(String(line));
      },
    },
    storage,
    decoding,
    cachedKeys,
    lines,
    errors,
    fingerprinter,
    now,
    advance: (ms: number) => {
      clock += ms;
    },
  };
}
