// Recent transcription results keyed by the exact recording, language and
// model, and short fingerprints of recordings by key. Nothing is persisted.
import { audioHash, bytesFingerprint, recordingBytes } from './audio-key';
import type { CacheEntry, ClientTranscription } from './types';
import { realEvery, type CancelTimer, type EveryFn } from '../../../lib/timers';

export const MAX_TRANSCRIPTION_CACHE_SIZE = 50;
export const MAX_AUDIO_CACHE_SIZE = 100;
export const TRANSCRIPTION_CACHE_TTL = 30 * 60 * 1000;
export const AUDIO_CACHE_TTL = 10 * 60 * 1000;
const STALE_AFTER = 60 * 60 * 1000;
const CLEANUP_INTERVAL = 5 * 60 * 1000;
const OPTIMIZE_INTERVAL = 30 * 60 * 1000;

interface TranscriptionValue {
  result: ClientTranscription;
  audioHash: string;
  language: string;
  model: string;
}
interface FingerprintValue {
  fingerprint: number[];
  timestamp: number;
}

export interface InvalidateOptions {
  type?: 'transcription' | 'audio';
  olderThan?: number;
  language?: string;
  model?: string;
  maxSize?: number;
}

export interface CacheServiceDeps {
  now?: () => number;
  every?: EveryFn;
  log?: (...args: unknown[]) => void;
  warn?: (...args: unknown[]) => void;
}

export function createCacheService(deps: CacheServiceDeps = {}) {
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  const transcriptionCache = new Map<string, CacheEntry<TranscriptionValue>>();
  const audioFingerprintCache = new Map<string, CacheEntry<FingerprintValue>>();
  const counters = { transcriptionHits: 0, transcriptionMisses: 0, exactHits: 0, audioHits: 0, audioMisses: 0 };

  const isFresh = (entry: CacheEntry<unknown>, ttl: number) => now() - entry.timestamp < ttl;
  const transcriptionKey = (hash: string, language?: string | null, model?: string | null) => `${hash}_${language || 'auto'}_${model || 'default'}`;
  const hashOf = async (audio: Blob) => audioHash(await recordingBytes(audio), audio.type);

  function store<V>(map: Map<string, CacheEntry<V>>, key: string, value: V, limit: number): void {
    const time = now();
    map.set(key, { key, value, timestamp: time, accessCount: 0, lastAccessed: time });
    if (map.size > limit) evictLeastRecentlyUsed(map);
  }

  function byLastAccess<V>(map: Map<string, CacheEntry<V>>): CacheEntry<V>[] {
    // A stable sort keeps insertion order among equal times.
    return [...map.values()].sort((a, b) => a.lastAccessed - b.lastAccessed);
  }

  function evictLeastRecentlyUsed<V>(map: Map<string, CacheEntry<V>>): void {
    const [oldest] = byLastAccess(map);
    if (!oldest) return;
    map.delete(oldest.key);
    log(`🗑️ Evicted LRU entry: ${oldest.key}`);
  }

  function trimTo<V>(map: Map<string, CacheEntry<V>>, size: number): void {
    if (map.size <= size) return;
    for (const entry of byLastAccess(map).slice(0, map.size - size)) map.delete(entry.key);
  }

  function removeOlderThan<V>(map: Map<string, CacheEntry<V>>, age: number): void {
    const time = now();
    for (const [key, entry] of map) if (time - entry.timestamp > age) map.delete(key);
  }

  function touch(entry: CacheEntry<unknown>): void {
    entry.lastAccessed = now();
    entry.accessCount += 1;
  }

  async function getCachedTranscriptionResult(audio: Blob, language?: string | null, model?: string | null) {
    try {
      const hash = await hashOf(audio);
      const entry = transcriptionCache.get(transcriptionKey(hash, language, model));
      if (entry && isFresh(entry, TRANSCRIPTION_CACHE_TTL)) {
        counters.transcriptionHits++;
        counters.exactHits++;
        touch(entry);
        log(`🎯 Exact transcription cache hit for audio hash: ${hash.slice(0, 8)}...`);
        return entry.value.result;
      }
      counters.transcriptionMisses++;
      log('🚫 Similarity matching disabled - only exact hash matches allowed');
      return undefined;
    } catch (error) {
      warn('Failed to get cached transcription result:', error);
      return undefined;
    }
  }

  async function cacheAudioFingerprint(audio: Blob, key: string): Promise<void> {
    try {
      const fingerprint = bytesFingerprint(await recordingBytes(audio));
      store(audioFingerprintCache, key, { fingerprint, timestamp: now() }, MAX_AUDIO_CACHE_SIZE);
      log(`🔍 Cached audio fingerprint for key: ${key}`);
    } catch (error) {
      warn('Failed to cache audio fingerprint:', error);
    }
  }

  async function cacheTranscriptionResult(audio: Blob, result: ClientTranscription, language?: string | null, model?: string | null): Promise<void> {
    try {
      const hash = await hashOf(audio);
      store(
        transcriptionCache,
        transcriptionKey(hash, language, model),
        { result, audioHash: hash, language: language || 'auto', model: model || 'default' },
        MAX_TRANSCRIPTION_CACHE_SIZE,
      );
      await cacheAudioFingerprint(audio, hash);
      log(`📝 Cached transcription result and fingerprint for audio hash: ${hash.slice(0, 8)}...`);
    } catch (error) {
      warn('Failed to cache transcription result:', error);
    }
  }

  function getCachedAudioFingerprint(key: string): number[] | undefined {
    const entry = audioFingerprintCache.get(key);
    if (entry && isFresh(entry, AUDIO_CACHE_TTL)) {
      counters.audioHits++;
      touch(entry);
      return entry.value.fingerprint;
    }
    counters.audioMisses++;
    return undefined;
  }

  function invalidateCache(options: InvalidateOptions = {}): void {
    const time = now();
    const tooOld = (entry: CacheEntry<unknown>) => options.olderThan !== undefined && time - entry.timestamp > options.olderThan;
    if (!options.type || options.type === 'transcription') {
      for (const [key, entry] of transcriptionCache) {
        if (
          tooOld(entry) ||
          (options.language !== undefined && entry.value.language !== options.language) ||
          (options.model !== undefined && entry.value.model !== options.model)
        )
          transcriptionCache.delete(key);
      }
      if (options.maxSize !== undefined) trimTo(transcriptionCache, options.maxSize);
    }
    if (!options.type || options.type === 'audio') {
      for (const [key, entry] of audioFingerprintCache) if (tooOld(entry)) audioFingerprintCache.delete(key);
      if (options.maxSize !== undefined) trimTo(audioFingerprintCache, options.maxSize);
    }
  }

  const rate = (hits: number, misses: number) => (hits + misses === 0 ? 0 : hits / (hits + misses));

  function getStats() {
    return {
      transcriptionCache: {
        size: transcriptionCache.size,
        maxSize: MAX_TRANSCRIPTION_CACHE_SIZE,
        hits: counters.transcriptionHits,
        misses: counters.transcriptionMisses,
        hitRate: rate(counters.transcriptionHits, counters.transcriptionMisses),
        exactHits: counters.exactHits,
        similarityHits: 0,
        similarityHitRate: 0,
        avgSimilarityConfidence: 0,
        similarityComparisons: 0,
      },
      audioCache: {
        size: audioFingerprintCache.size,
        maxSize: MAX_AUDIO_CACHE_SIZE,
        hits: counters.audioHits,
        misses: counters.audioMisses,
        hitRate: rate(counters.audioHits, counters.audioMisses),
      },
    };
  }

  function adaptiveCacheManagement(): void {
    const stats = getStats();
    if (stats.transcriptionCache.hitRate < 0.2 && transcriptionCache.size > 10) {
      trimTo(transcriptionCache, Math.floor(transcriptionCache.size * 0.7));
      log('🧠 Reduced transcription cache size due to low hit rate');
    }
    if (stats.audioCache.hitRate < 0.2 && audioFingerprintCache.size > 10) {
      trimTo(audioFingerprintCache, Math.floor(audioFingerprintCache.size * 0.7));
      log('🧠 Reduced audio cache size due to low hit rate');
    }
    removeOlderThan(transcriptionCache, STALE_AFTER);
    removeOlderThan(audioFingerprintCache, STALE_AFTER);
  }

  function cleanup(): void {
    for (const [key, entry] of transcriptionCache) if (!isFresh(entry, TRANSCRIPTION_CACHE_TTL)) transcriptionCache.delete(key);
    for (const [key, entry] of audioFingerprintCache) if (!isFresh(entry, AUDIO_CACHE_TTL)) audioFingerprintCache.delete(key);
  }

  function optimize(): void {
    log('🔧 Optimizing cache performance...');
    adaptiveCacheManagement();
    for (const map of [transcriptionCache, audioFingerprintCache] as Map<string, CacheEntry<unknown>>[]) {
      const entries = [...map];
      map.clear();
      for (const [key, entry] of entries) map.set(key, entry);
    }
    log('✅ Cache optimization completed');
  }

  function clearCache(type: 'transcription' | 'audio'): void {
    (type === 'transcription' ? transcriptionCache : audioFingerprintCache).clear();
  }

  function clearAll(): void {
    transcriptionCache.clear();
    audioFingerprintCache.clear();
    for (const name of Object.keys(counters) as (keyof typeof counters)[]) counters[name] = 0;
  }

  const every = deps.every ?? realEvery;
  let timers: CancelTimer[] = [];

  // The periodic clean-up runs from when the app starts the service; a second
  // start changes nothing.
  function start(): void {
    if (timers.length > 0) return;
    timers = [
      every(CLEANUP_INTERVAL, () => {
        cleanup();
        adaptiveCacheManagement();
      }),
      every(OPTIMIZE_INTERVAL, optimize),
    ];
  }

  function dispose(): void {
    timers.forEach((cancel) => cancel());
    timers = [];
  }

  return {
    getCachedTranscriptionResult,
    cacheTranscriptionResult,
    cacheAudioFingerprint,
    getCachedAudioFingerprint,
    invalidateCache,
    adaptiveCacheManagement,
    cleanup,
    clearCache,
    clearAll,
    getStats,
    start,
    dispose,
  };
}

export type CacheService = ReturnType<typeof createCacheService>;
