import { describe, expect, it } from 'vitest';
import { createCacheService, TRANSCRIPTION_CACHE_TTL } from './cache-service';
import { audioHash, bytesFingerprint } from './audio-key';
import type { EveryFn } from '../../../lib/timers';

function setup() {
  let clock = 1_700_000_000_000;
  const timers: { interval: number; run: () => void; cancelled: boolean }[] = [];
  const every: EveryFn = (interval, run) => {
    const timer = { interval, run, cancelled: false };
    timers.push(timer);
    return () => {
      timer.cancelled = true;
    };
  };
  const lines: string[] = [];
  const cache = createCacheService({ now: () => clock, every, log: (l) => lines.push(String(l)), warn: () => {} });
  return {
    cache,
    timers,
    lines,
    advance: (ms: number) => {
      clock += ms;
    },
  };
}

const recording = (seed: number, length = 64, type = 'audio/webm') => new Blob([Uint8Array.from({ length }, (_, i) => (i * 7 + seed) & 255)], { type });
const result = (text: string) => ({ text, confidence: 0.9, language: 'nl', task: 'transcribe' });

describe('audio hash and fingerprint', () => {
  it('hashes equal sampled bytes, length and type alike and tells any of them apart', () => {
    const base = Uint8Array.from({ length: 20000 }, (_, i) => i & 255);
    const sameSamples = base.slice();
    sameSamples[1] ^= 0xff; // step is 2, so byte 1 is never sampled
    expect(audioHash(sameSamples, 'audio/webm')).toBe(audioHash(base, 'audio/webm'));
    expect(audioHash(base, '')).toBe(audioHash(base, 'audio/webm'));
    const changedSample = base.slice();
    changedSample[2] ^= 0xff;
    expect(audioHash(changedSample, 'audio/webm')).not.toBe(audioHash(base, 'audio/webm'));
    expect(audioHash(base, 'audio/wav')).not.toBe(audioHash(base, 'audio/webm'));
    expect(audioHash(base.slice(0, 19999), 'audio/webm')).not.toBe(audioHash(base, 'audio/webm'));
  });

  it('hashes a short file byte by byte, as 8 hex digits of FNV-1a', () => {
    // FNV-1a of "" is the offset basis; "a" is well known.
    let h = 2166136261;
    for (const c of [0x61, ...'1'.split('').map((x) => x.charCodeAt(0)), ...[...'audio/webm'].map((x) => x.charCodeAt(0))]) {
      h = Math.imul(h ^ c, 16777619) >>> 0;
    }
    expect(audioHash(Uint8Array.of(0x61), 'audio/webm')).toBe(h.toString(16).padStart(8, '0'));
    expect(audioHash(Uint8Array.of(0x61), 'audio/webm')).toMatch(/^[0-9a-f]{8}$/);
  });

  it.each([
    [
      [0x34, 0x12, 0x99],
      [0x1234, ...Array(15).fill(0)],
    ],
    [Array.from({ length: 64 }, (_, i) => i), Array.from({ length: 16 }, (_, i) => (4 * i) | ((4 * i + 1) << 8))],
  ])('takes 16 little-endian words at even spacing (%#)', (bytes, words) => {
    expect(bytesFingerprint(Uint8Array.from(bytes))).toEqual(words);
  });
});

describe('transcription cache', () => {
  it('keys by audio, language and model', async () => {
    const { cache } = setup();
    await cache.cacheTranscriptionResult(recording(1), result('hallo'), 'nl', 'base');
    expect(await cache.getCachedTranscriptionResult(recording(1), 'nl', 'base')).toEqual(result('hallo'));
    expect(await cache.getCachedTranscriptionResult(recording(1), null, 'base')).toBeUndefined();
    expect(await cache.getCachedTranscriptionResult(recording(1), 'nl', 'small')).toBeUndefined();
    expect(await cache.getCachedTranscriptionResult(recording(2), 'nl', 'base')).toBeUndefined();
    expect(cache.getStats().transcriptionCache).toMatchObject({ hits: 1, misses: 3, exactHits: 1, hitRate: 0.25 });
  });

  it('serves a hit until 30 minutes after storing, however recently read', async () => {
    const { cache, advance } = setup();
    await cache.cacheTranscriptionResult(recording(1), result('a'), 'nl', 'base');
    advance(29 * 60 * 1000);
    expect(await cache.getCachedTranscriptionResult(recording(1), 'nl', 'base')).toBeDefined();
    advance(TRANSCRIPTION_CACHE_TTL - 29 * 60 * 1000);
    expect(await cache.getCachedTranscriptionResult(recording(1), 'nl', 'base')).toBeUndefined();
  });

  it('evicts the least recently read entry when the 51st is stored', async () => {
    const { cache, advance } = setup();
    for (let i = 0; i < 50; i++) {
      await cache.cacheTranscriptionResult(recording(i), result(`t${i}`), 'nl', 'base');
      advance(10);
    }
    await cache.getCachedTranscriptionResult(recording(0), 'nl', 'base');
    advance(10);
    await cache.cacheTranscriptionResult(recording(50), result('t50'), 'nl', 'base');
    expect(cache.getStats().transcriptionCache.size).toBe(50);
    expect(await cache.getCachedTranscriptionResult(recording(0), 'nl', 'base')).toBeDefined();
    expect(await cache.getCachedTranscriptionResult(recording(1), 'nl', 'base')).toBeUndefined();
  });

  it('stores the recording fingerprint under the audio hash with every result', async () => {
    const { cache } = setup();
    const audio = recording(3);
    await cache.cacheTranscriptionResult(audio, result('x'), 'nl', 'base');
    const hash = audioHash(new Uint8Array(await audio.arrayBuffer()), audio.type);
    expect(cache.getCachedAudioFingerprint(hash)).toEqual(bytesFingerprint(new Uint8Array(await audio.arrayBuffer())));
  });

  it('invalidates by age, language, model and size', async () => {
    const { cache, advance } = setup();
    await cache.cacheTranscriptionResult(recording(1), result('old'), 'nl', 'base');
    advance(1000);
    await cache.cacheTranscriptionResult(recording(2), result('en'), 'en', 'base');
    await cache.cacheTranscriptionResult(recording(3), result('small'), 'nl', 'small');
    await cache.cacheTranscriptionResult(recording(4), result('keep'), 'nl', 'base');
    cache.invalidateCache({ type: 'transcription', olderThan: 500, language: 'nl', model: 'base' });
    expect(cache.getStats().transcriptionCache.size).toBe(1);
    expect(await cache.getCachedTranscriptionResult(recording(4), 'nl', 'base')).toEqual(result('keep'));
    expect(cache.getStats().audioCache.size).toBe(4);
    cache.invalidateCache({ type: 'audio', maxSize: 2 });
    expect(cache.getStats().audioCache.size).toBe(2);
  });
});

describe('fingerprint cache, management and timers', () => {
  it('keeps fingerprints for 10 minutes and evicts the least recently read at 101', async () => {
    const { cache, advance } = setup();
    for (let i = 0; i < 100; i++) {
      await cache.cacheAudioFingerprint(recording(i), `k${i}`);
      advance(1);
    }
    expect(cache.getCachedAudioFingerprint('k0')).toBeDefined();
    await cache.cacheAudioFingerprint(recording(100), 'k100');
    expect(cache.getCachedAudioFingerprint('k0')).toBeDefined();
    expect(cache.getCachedAudioFingerprint('k1')).toBeUndefined();
    advance(10 * 60 * 1000);
    expect(cache.getCachedAudioFingerprint('k100')).toBeUndefined();
    expect(cache.getStats().audioCache).toMatchObject({ hits: 2, misses: 2, size: 100 });
  });

  it('trims a map with a low hit rate to 70 % on the 5-minute timer, after dropping stale entries', async () => {
    const { cache, timers, lines } = setup();
    cache.start();
    for (let i = 0; i < 20; i++) await cache.cacheTranscriptionResult(recording(i), result('x'), 'nl', 'base');
    await cache.getCachedTranscriptionResult(recording(99), 'nl', 'base');
    const fiveMinutes = timers.find((t) => t.interval === 5 * 60 * 1000)!;
    fiveMinutes.run();
    expect(cache.getStats().transcriptionCache.size).toBe(14);
    expect(lines).toContain('🧠 Reduced transcription cache size due to low hit rate');
    const thirty = timers.find((t) => t.interval === 30 * 60 * 1000)!;
    thirty.run();
    expect(lines.slice(-1)).toEqual(['✅ Cache optimization completed']);
  });

  it('starts its two timers only when started, once, and stops them on dispose', () => {
    const { cache, timers } = setup();
    expect(timers).toEqual([]);
    cache.start();
    cache.start();
    expect(timers.map((t) => [t.interval, t.cancelled])).toEqual([
      [5 * 60 * 1000, false],
      [30 * 60 * 1000, false],
    ]);
    cache.dispose();
    expect(timers.every((t) => t.cancelled)).toBe(true);
  });

  it('treats a recording that cannot be read as a miss and caches nothing', async () => {
    const warnings: string[] = [];
    const cache = createCacheService({ every: () => () => {}, log: () => {}, warn: (l) => warnings.push(String(l)) });
    const unreadable = { type: 'audio/webm', arrayBuffer: () => Promise.reject(new Error('gone')) } as unknown as Blob;
    expect(await cache.getCachedTranscriptionResult(unreadable, 'nl', 'base')).toBeUndefined();
    await cache.cacheTranscriptionResult(unreadable, result('x'), 'nl', 'base');
    await cache.cacheAudioFingerprint(unreadable, 'k');
    expect(cache.getStats().transcriptionCache.size + cache.getStats().audioCache.size).toBe(0);
    expect(warnings).toEqual(['Failed to get cached transcription result:', 'Failed to cache transcription result:', 'Failed to cache audio fingerprint:']);
  });

  it('clears everything and its counters', async () => {
    const { cache } = setup();
    await cache.cacheTranscriptionResult(recording(1), result('x'), 'nl', 'base');
    await cache.getCachedTranscriptionResult(recording(1), 'nl', 'base');
    cache.clearAll();
    expect(cache.getStats()).toMatchObject({
      transcriptionCache: { size: 0, hits: 0, misses: 0, hitRate: 0 },
      audioCache: { size: 0, hits: 0 },
    });
  });
});
