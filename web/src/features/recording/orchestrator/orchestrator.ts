// Drives one hotkey recording from its start to the pasted text: starts the
// capture client's recorder, and on the stop transcribes, takes the text as a
// voice command or corrects and expands it, pastes it through the injector,
// announces the result to the page and tells the back end the operation is
// over. Its parts: the hotkey operation, the text road (the stop-and-paste
// run, the results announced, the paste gate), and the memory care.
import type { Invoke } from '../../../lib/bridge';
import { createListeners } from '../../../lib/listeners';
import type { EveryFn } from '../../../lib/timers';
import type { PersonalCorrector } from '../../corrections';
import type { TriggerStore } from '../../triggers';
import type { CacheService } from '../caches/cache-service';
import type { SafetyStopContext, WhisperClient } from '../capture/whisper-client';
import type { ClipboardInjector } from './clipboard-injector';
import { missedOutcome, type DictationEnd } from './dictation-outcome';
import { createHotkeyOperation } from './hotkey-operation';
import { createMemoryCare, MAX_MEMORY_USAGE, MB } from './memory-care';
import { createTextRoad } from './text-road';

export { MAX_PROCESSED_IDS, type ProcessingCallback, type ProcessingResult } from './dictation-results';
export type { StartOutcome } from './hotkey-operation';
export { MAX_MEMORY_USAGE } from './memory-care';

type Log = (...args: unknown[]) => void;

export interface OrchestratorDeps {
  whisperClient: WhisperClient;
  injector: ClipboardInjector;
  triggerStore: TriggerStore;
  personalCorrector: PersonalCorrector;
  cacheService: CacheService;
  invoke: Invoke;
  now?: () => number;
  random?: () => number;
  every?: EveryFn;
  // The page's used script heap in bytes; 0 when the engine does not say.
  usedHeap?: () => number;
  log?: Log;
  warn?: Log;
  error?: Log;
}

function engineHeap(): number {
  const memory = (globalThis.performance as { memory?: { usedJSHeapSize?: number } } | undefined)?.memory;
  return memory?.usedJSHeapSize ?? 0;
}

export function createOrchestrator(deps: OrchestratorDeps) {
  const { whisperClient, triggerStore, cacheService, invoke } = deps;
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  const error = deps.error ?? console.error;
  const usedHeap = deps.usedHeap ?? engineHeap;

  const dictationFailed = (failure: unknown) => error('❌ Error in dictation listener:', failure);
  const endListeners = createListeners<DictationEnd>(dictationFailed);
  const safetyStopListeners = createListeners<SafetyStopContext>(dictationFailed);

  log('🚀 Initializing DorvalintOrchestrator with enhanced callback management');
  whisperClient.onRecordingStateChange((update) => {
    log(update.isRecording ? '🎤 WhisperClient recording started...' : '🛑 WhisperClient recording stopped.');
  });

  const { results, paste, stopAndPaste } = createTextRoad({
    capture: whisperClient,
    triggerStore,
    personalCorrector: deps.personalCorrector,
    injector: deps.injector,
    invoke,
    currentOperationId: () => operation.currentOperationId(),
    now,
    random,
    log,
    warn,
    error,
  });
  const operation = createHotkeyOperation({
    recorder: whisperClient,
    stopAndPaste,
    ended: endListeners.tell,
    now,
    random,
    log,
    warn,
    error,
  });
  const memory = createMemoryCare({
    cacheService,
    triggerStore,
    clearCaptureCaches: whisperClient.clearAllCaches,
    pruneCallbacks: results.prune,
    usedHeap,
    now,
    every: deps.every,
    log,
    warn,
    error,
  });

  // A recording the capture client's safety stop ended: the page is told at
  // once, then its text is processed and pasted like any other, under the
  // same gap rules (the paste waits for the keys' release in the back end).
  whisperClient.setSafetyStopHandler({
    stopped: safetyStopListeners.tell,
    async transcribed(transcribed, stop) {
      if (transcribed.kind !== 'text' || !transcribed.transcription.text) {
        endListeners.tell({ outcome: missedOutcome(transcribed), safetyStop: stop });
        return undefined;
      }
      const result = await results.processTranscription(transcribed.transcription, { voiceCommands: true });
      endListeners.tell({ outcome: await paste.deliver(result), safetyStop: stop });
      return result;
    },
  });

  function getStatus() {
    const active = triggerStore.getActiveTriggers();
    return {
      isProcessing: operation.isProcessing(),
      isRecording: whisperClient.isRecording(),
      triggersCount: triggerStore.getAllTriggers().length,
      activeTriggers: active.length,
      currentOperationId: operation.currentOperationId() ?? null,
      activeCallbacks: results.callbackCount(),
      processedOperationIds: results.processedCount(),
    };
  }

  function getPerformanceStats() {
    const used = usedHeap();
    const total = (globalThis.performance as { memory?: { totalJSHeapSize?: number } } | undefined)?.memory?.totalJSHeapSize ?? 0;
    const triggers = triggerStore.getPerformanceStats();
    return {
      memory: {
        usedMB: Math.round(used / MB),
        totalMB: Math.round(total / MB),
        limitMB: MAX_MEMORY_USAGE / MB,
        maxAllowedMB: MAX_MEMORY_USAGE / MB,
      },
      whisper: whisperClient.getPerformanceStats(),
      triggers: triggers.triggers,
      personalCorrections: triggers.personalCorrections,
      orchestrator: {
        isProcessing: operation.isProcessing(),
        recordingMutex: operation.isOpen(),
        callbackCount: results.callbackCount(),
        lastPasteTime: paste.lastPasteTime(),
      },
    };
  }

  return {
    start: memory.start,
    stop: memory.stop,
    startHotkeyRecording: operation.startHotkeyRecording,
    stopHotkeyRecordingAndPaste: operation.stopHotkeyRecordingAndPaste,
    onProcessingResult: results.onProcessingResult,
    // Told once each hotkey dictation is over (its own stop or the safety
    // stop), with what it came to.
    onDictationEnded: endListeners.add,
    // Told the moment the safety stop ends a hotkey recording.
    onSafetyStop: safetyStopListeners.add,
    processTranscription: results.processTranscription,
    getStatus,
    getPerformanceStats,
    getWhisperClient: () => whisperClient,
    isOperationOpen: operation.isOpen,
    manageMemory: memory.manageMemory,
    forceMemoryCleanup: memory.forceMemoryCleanup,
  };
}

export type DorvalintOrchestrator = ReturnType<typeof createOrchestrator>;
