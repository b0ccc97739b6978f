// A trigger store over in-memory storage, a hand clock and a WAV decoder.
import { createMemoryStorage, type KeyValueStorage } from '../platform/storage';
import { createFingerprinter } from '../triggers/fingerprinter';
import { createTriggerStore } from '../triggers/trigger-store';
import { wavDecoding } from './fake-audio';

export interface StoreFixtureOptions {
  storage?: KeyValueStorage;
  start?: number;
}

export function storeFixture(options: StoreFixtureOptions = {}) {
  let clock = options.start ?? Date.UTC(2026, 0, 2, 3, 4, 5, 6);
  let seed = 1;
  const random = () => { seed = (seed * 16807) % 2147483647; return seed / 2147483647; };
  const storage = options.storage ?? createMemoryStorage();
  const decoding = wavDecoding();
  const cachedKeys: string[] = [];
  const lines: string[] = [];
  const errors: string[] = [];
  const fingerprinter = createFingerprinter({
    createContext: decoding.factory,
    audioCache: { cacheAudioFingerprint: async (_r, key) => { cachedKeys.push(key); } },
    random,
    error: (line) => errors.push(String(line)),
  });
  const make = () => createTriggerStore({
    storage, fingerprinter, random, now: () => clock,
    log: (line) => lines.push(String(line)), error: (line) => errors.push(String(line)),
  });
  return {
    store: make(), make, storage, decoding, cachedKeys, lines, errors, fingerprinter,
    advance: (ms: number) => { clock += ms; },
    now: () => clock,
  };
}

// A steady tone: a recording that decodes to a fingerprint that is not all zero.
export const tone = (frequency: number, length = 1600, amplitude = 0.2) =>
  Array.from({ length }, (_, i) => amplitude * Math.sin((2 * Math.PI * frequency * i) / 16000));
