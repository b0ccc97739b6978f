// The page's memory kept in bounds: every five minutes (at most once a
// minute) the caches are trimmed, and emptied when the script heap is over
// MAX_MEMORY_USAGE. An open recording is left alone.
import { realEvery, type CancelTimer, type EveryFn } from '../../../lib/timers';
import type { CacheService } from '../caches/cache-service';

export const MAX_MEMORY_USAGE = 50 * 1024 * 1024;
const MEMORY_CHECK_EVERY = 5 * 60 * 1000;
const MEMORY_CHECK_GAP = 60 * 1000;
export const MB = 1024 * 1024;

type Log = (...args: unknown[]) => void;

export interface MemoryCareDeps {
  cacheService: CacheService;
  triggerStore: { clearCaches(): void; cleanupCaches(): void };
  clearCaptureCaches(): void;
  pruneCallbacks(): void;
  // The page's used script heap in bytes; 0 when the engine does not say.
  usedHeap: () => number;
  now: () => number;
  every?: EveryFn;
  log: Log;
  warn: Log;
  error: Log;
}

export function createMemoryCare(deps: MemoryCareDeps) {
  const { cacheService, triggerStore, usedHeap, now, log, warn, error } = deps;
  let lastMemoryCheck = 0;
  let memoryTimer: CancelTimer | undefined;

  function forceMemoryCleanup(): void {
    log('🧠 Forcing aggressive memory cleanup...');
    cacheService.clearAll();
    triggerStore.clearCaches();
    deps.clearCaptureCaches();
    deps.pruneCallbacks();
    // An open operation is left alone: cancelling it would leave its recorder running.
    log('🧠 Aggressive memory cleanup completed');
  }

  function manageMemory(): void {
    if (lastMemoryCheck !== 0 && now() - lastMemoryCheck < MEMORY_CHECK_GAP) return;
    lastMemoryCheck = now();
    try {
      const used = usedHeap();
      if (used > MAX_MEMORY_USAGE) {
        warn(`⚠️ Memory usage high: ${Math.round(used / MB)}MB`);
        forceMemoryCleanup();
      }
      triggerStore.cleanupCaches();
      cacheService.adaptiveCacheManagement();
      if (used > 0.8 * MAX_MEMORY_USAGE) {
        log('🧠 High memory usage detected, performing aggressive cache cleanup');
        cacheService.invalidateCache({ olderThan: 30 * 60 * 1000 });
        const stats = cacheService.getStats();
        if (stats.transcriptionCache.size > 20) cacheService.invalidateCache({ type: 'transcription', maxSize: 15 });
        if (stats.audioCache.size > 30) cacheService.invalidateCache({ type: 'audio', maxSize: 20 });
      }
      (globalThis as { gc?: () => void }).gc?.();
      log(`🧠 Memory cleanup completed. Usage: ${Math.round(used / MB)}MB`);
    } catch (failure) {
      error('❌ Memory cleanup failed:', failure);
    }
  }

  return {
    start(): void {
      if (memoryTimer) return;
      manageMemory();
      memoryTimer = (deps.every ?? realEvery)(MEMORY_CHECK_EVERY, manageMemory);
    },
    stop(): void {
      memoryTimer?.();
      memoryTimer = undefined;
    },
    manageMemory,
    forceMemoryCleanup,
  };
}
