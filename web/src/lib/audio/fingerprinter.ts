// Fingerprints of recordings and their comparison, with the in-memory caches
// that the trigger store and the personal corrections share.
import { decodeFirstChannel, type DecodingContextFactory } from './decoding';
import { computeFingerprint, fallbackFingerprint, fingerprintScore, type AudioFingerprint } from './fingerprint';

export interface FingerprintCacheSink {
  cacheAudioFingerprint(recording: Blob, key: string): Promise<void>;
}

export interface FingerprinterDeps {
  createContext: DecodingContextFactory;
  audioCache?: FingerprintCacheSink;
  random?: () => number;
  error?: (...args: unknown[]) => void;
}

export function createFingerprinter(deps: FingerprinterDeps) {
  const random = deps.random ?? Math.random;
  const error = deps.error ?? console.error;
  const fingerprintCache = new Map<string, AudioFingerprint>();
  const confidenceCache = new Map<string, number>();
  // One decoding per recording: the personal corrections and the triggers
  // both ask for the fingerprint of each dictation's recording, and a blob
  // never changes. A failed decoding is tried again by the next caller.
  let byRecording = new WeakMap<Blob, Promise<AudioFingerprint>>();

  function fingerprintOf(recording: Blob): Promise<AudioFingerprint> {
    let fingerprint = byRecording.get(recording);
    if (!fingerprint) {
      fingerprint = decodeFirstChannel(deps.createContext, recording).then(computeFingerprint);
      byRecording.set(recording, fingerprint);
      const kept = byRecording;
      fingerprint.catch(() => kept.delete(recording));
    }
    return fingerprint;
  }

  async function generateAudioFingerprint(recording: Blob, key?: string): Promise<AudioFingerprint> {
    let fingerprint: AudioFingerprint;
    try {
      // A copy for each caller, as records keep what they are given.
      fingerprint = [...(await fingerprintOf(recording))];
    } catch (failure) {
      error('Error generating audio fingerprint:', failure);
      return fallbackFingerprint(random);
    }
    if (key !== undefined) {
      fingerprintCache.set(key, fingerprint);
      await deps.audioCache?.cacheAudioFingerprint(recording, key);
    }
    return fingerprint;
  }

  // Starts a recording's decoding ahead of the first caller (who finds it
  // under way or done); a failure is left for that caller to meet and report.
  function prepare(recording: Blob): void {
    fingerprintOf(recording).catch(() => {});
  }

  function compareFingerprints(a: readonly number[], b: readonly number[], key?: string): number {
    const score = fingerprintScore(a, b);
    if (key !== undefined) confidenceCache.set(key, score);
    return score;
  }

  function dropWhere(keep: (key: string) => boolean): void {
    byRecording = new WeakMap();
    for (const cache of [fingerprintCache, confidenceCache] as Map<string, unknown>[]) {
      for (const key of [...cache.keys()]) if (!keep(key)) cache.delete(key);
    }
  }

  return {
    generateAudioFingerprint,
    prepare,
    compareFingerprints,
    cacheSizes: () => ({ fingerprintCacheSize: fingerprintCache.size, confidenceCacheSize: confidenceCache.size }),
    clear: () => dropWhere(() => false),
    // Voice-sample fingerprints ("<id>_sample_<n>") are kept; inputs and scores go.
    keepSamplesOnly: () => dropWhere((key) => key.includes('sample')),
  };
}

export type Fingerprinter = ReturnType<typeof createFingerprinter>;
