// Drives one hotkey recording from its start to the pasted text: starts the
// capture client's recorder, and on the stop transcribes, takes the text as a
// voice command or corrects and expands it, pastes it through the injector,
// announces the result to the page and tells the back end the operation is over.
import type { Invoke } from '../../../lib/bridge';
import { errorText } from '../../../lib/errors';
import { clearRoadMarks, markRoad } from '../../../lib/road-marks';
import { realEvery, type CancelTimer, type EveryFn } from '../../../lib/timers';
import type { PersonalCorrectionResult, PersonalCorrector } from '../../corrections';
import type { Trigger, TriggerStore } from '../../triggers';
import type { CacheService } from '../caches/cache-service';
import type { ClientTranscription } from '../caches/types';
import type { WhisperClient } from '../capture/whisper-client';
import type { ClipboardInjector, InjectionResult } from './clipboard-injector';
import { callbackId, operationId } from './operation-ids';
import { createResultProcessing } from './result-processing';

export const PASTE_DEBOUNCE_MS = 1000;
export const MAX_MEMORY_USAGE = 50 * 1024 * 1024;
export const MAX_PROCESSED_IDS = 100;
const MEMORY_CHECK_EVERY = 5 * 60 * 1000;
const MEMORY_CHECK_GAP = 60 * 1000;
const MB = 1024 * 1024;

type Log = (...args: unknown[]) => void;

export interface ProcessingResult {
  success: boolean;
  originalText: string;
  finalText: string;
  triggerUsed: Trigger | null;
  confidence: number;
  message: string;
  isVoiceCommand: boolean;
  operationId: string;
  correctionsApplied: number;
  correctionDetails?: PersonalCorrectionResult;
  hasInjected?: boolean;
}

export type ProcessingCallback = (result: ProcessingResult) => unknown;

interface ResultCallbackEntry {
  id: string;
  source: string;
  callback: ProcessingCallback;
  registeredAt: number;
}

// A start either opened an operation or was refused (another is open, or the
// recorder already runs); a start whose recorder could not start rejects.
export type StartOutcome = 'started' | 'refused';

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

interface OpenOperation {
  controller: AbortController;
}

function engineHeap(): number {
  const memory = (globalThis.performance as { memory?: { usedJSHeapSize?: number } } | undefined)?.memory;
  return memory?.usedJSHeapSize ?? 0;
}

export function createOrchestrator(deps: OrchestratorDeps) {
  const { whisperClient, injector, triggerStore, cacheService, invoke } = deps;
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  const error = deps.error ?? console.error;
  const usedHeap = deps.usedHeap ?? engineHeap;
  const processing = createResultProcessing({ triggerStore, personalCorrector: deps.personalCorrector, log, error });

  let processingCallbacks: ResultCallbackEntry[] = [];
  const injectionFailureListeners = new Set<(result: InjectionResult) => void>();
  let lastPasteTime = 0;
  let currentOperationId: string | undefined;
  const processedOperationIds = new Set<string>();
  let currentRecordingOperation: Promise<void> | undefined;
  // The open hotkey operation (its presence is the recording mutex) and its cancel signal.
  let open: OpenOperation | undefined;
  // A start still waiting for its recorder; a stop waits for it first.
  let starting: Promise<unknown> | undefined;
  let lastMemoryCheck = 0;
  let memoryTimer: CancelTimer | undefined;

  log('🚀 Initializing DorvalintOrchestrator with enhanced callback management');
  whisperClient.onRecordingStateChange((update) => {
    log(update.isRecording ? '🎤 WhisperClient recording started...' : '🛑 WhisperClient recording stopped.');
  });

  function closeOperation(operation: OpenOperation | undefined): void {
    if (operation && open === operation) open = undefined;
  }

  async function startHotkeyRecording(language?: string): Promise<StartOutcome> {
    void language;
    currentOperationId = operationId(now(), random);
    clearRoadMarks();
    markRoad('start');
    log(`🎬 Starting hotkey recording with operation ID: ${currentOperationId}`);
    // An operation whose stop-and-paste still runs is over for the back end
    // once its completion cleared the flag: this press waits for the run below.
    if (open && !currentRecordingOperation) {
      warn('⚠️ Recording operation already in progress, ignoring duplicate start request.');
      return 'refused';
    }
    if (whisperClient.isRecording()) {
      warn('⚠️ Already recording, ignoring duplicate start request.');
      return 'refused';
    }
    if (currentRecordingOperation) {
      log('🚫 Cancelling previous operation before starting new recording...');
      await currentRecordingOperation.catch(() => {});
      // Another start may have opened an operation while this one waited.
      if (open || whisperClient.isRecording()) {
        warn('⚠️ Recording operation already in progress, ignoring duplicate start request.');
        return 'refused';
      }
    }
    const operation: OpenOperation = { controller: new AbortController() };
    open = operation;
    try {
      const recorderStart = whisperClient.startRecording({});
      starting = recorderStart;
      let started: boolean;
      try {
        started = await recorderStart;
      } finally {
        if (starting === recorderStart) starting = undefined;
      }
      if (!started) {
        error('❌ Recording failed to start (returned false)');
        throw new Error('Recording failed to start');
      }
      return 'started';
    } catch (failure) {
      closeOperation(operation);
      throw failure;
    }
  }

  async function stopHotkeyRecordingAndPaste(language?: string): Promise<void> {
    if (starting) await starting.catch(() => {});
    const operation = open;
    if (!operation) {
      warn('⚠️ No recording operation in progress.');
      return;
    }
    if (!whisperClient.isRecording()) {
      // A second stop for the same recording (a direct trigger, an emergency
      // event): the running stop-and-paste finishes and closes it on its own.
      if (currentRecordingOperation) {
        log('⏳ Stop-and-paste of this recording already under way');
        return;
      }
      // The back end's stop after the safety stop, whose own run finishes the recording.
      warn('⚠️ Not currently recording. Recording state check failed.');
      closeOperation(operation);
      return;
    }
    if (operation.controller.signal.aborted) {
      warn('⚠️ Recording operation was aborted.');
      closeOperation(operation);
      return;
    }
    if (currentRecordingOperation) {
      log('⚠️ Previous recording operation still in progress, waiting...');
      await currentRecordingOperation.catch((failure) => error('Previous operation failed:', failure));
    }
    const run = performStopRecordingAndPaste(language, operation.controller.signal, currentOperationId);
    currentRecordingOperation = run;
    try {
      await run;
    } finally {
      if (currentRecordingOperation === run) currentRecordingOperation = undefined;
      closeOperation(operation);
    }
  }

  async function performStopRecordingAndPaste(language: string | undefined, signal: AbortSignal, opId: string | undefined): Promise<void> {
    const t0 = now();
    try {
      const recording = await whisperClient.stopRecording();
      if (!recording) {
        warn('⚠️ No audio was recorded.');
        return;
      }
      if (signal.aborted) {
        warn('⚠️ Operation aborted after recording stopped.');
        return;
      }
      triggerStore.prepareVoiceMatching(recording);
      const sizeKB = recording.size / 1024;
      const bound = Math.min(45000, Math.max(15000, sizeKB * 500));
      log(`⏱️ Using adaptive transcription timeout: ${(bound / 1000).toFixed(1)}s for ${sizeKB.toFixed(1)}KB`);
      // The transcription is not cut short; a slow one is only reported.
      const slow = setTimeout(() => warn(`⚠️ Transcription timeout after ${(bound / 1000).toFixed(1)}s`), bound);
      let transcription: ClientTranscription | undefined;
      try {
        transcription = await whisperClient.transcribeAudio(recording, { language, task: 'transcribe' });
      } finally {
        clearTimeout(slow);
      }
      if (transcription?.text) {
        log(`✅ Transcription completed in ${now() - t0}ms: "${transcription.text}"`);
        if (signal.aborted) {
          warn('⚠️ Operation aborted before processing result.');
          return;
        }
        await handleSuccessfulTranscription(transcription, opId);
      } else {
        log('⚠️ Transcription returned no result. Trying fallback...');
        await performFallbackTranscription(language, signal, opId);
      }
    } catch (failure) {
      if (signal.aborted) warn('⚠️ Operation aborted.');
      else error('❌ Critical error in recording operation:', failure, `after ${now() - t0}ms`);
    } finally {
      try {
        await invoke('complete_transcription_operation');
        log('🔓 Backend notified of operation completion (finally block)');
      } catch (failure) {
        error('❌ Failed to notify backend of completion in finally block:', errorText(failure) ?? failure);
      }
    }
  }

  // Pastes the result's text unless the last paste was too recent. `strict`
  // (the fallback's rule) also refuses a paste exactly at the gap.
  async function pasteResult(result: ProcessingResult, strict: boolean): Promise<void> {
    const gap = now() - lastPasteTime;
    if (strict ? gap <= PASTE_DEBOUNCE_MS : gap < PASTE_DEBOUNCE_MS) {
      warn(strict
        ? `⚠️ Fallback paste operation debounced (last paste was ${gap}ms ago)`
        : `⚠️ Text injection debounced - too soon after last injection (${gap}ms ago)`);
      return;
    }
    log('✅ Injecting text with performance optimizations...');
    const pasteTime = now();
    const injection = await injector.injectText(result.finalText);
    result.hasInjected = true;
    lastPasteTime = pasteTime;
    if (injection.failed) {
      for (const listener of [...injectionFailureListeners]) {
        try {
          listener(injection);
        } catch (failure) {
          error('❌ Error in paste failure listener:', failure);
        }
      }
    }
  }

  async function handleSuccessfulTranscription(transcription: ClientTranscription, opId?: string): Promise<ProcessingResult> {
    const nr = whisperClient.getNoiseReductionSettings();
    log(`🚀 Service Mode: ${whisperClient.getServiceMode()}, noise reduction: ${nr.enabled ? nr.intensity : 'off'}`);
    const result = await processTranscription(transcription, { voiceCommands: true, operationId: opId });
    if (result.isVoiceCommand) log('✅ Voice command executed, not injecting text.');
    else if (!result.hasInjected) await pasteResult(result, false);
    notifyProcessingResult(result);
    return result;
  }

  async function performFallbackTranscription(language: string | undefined, signal: AbortSignal, opId?: string): Promise<void> {
    try {
      if (signal.aborted) {
        warn('⚠️ Fallback aborted.');
        return;
      }
      const recording = whisperClient.getLastRecordingBlob();
      if (!recording) return;
      const transcription = await whisperClient.transcribeAudio(recording, { language, task: 'transcribe' });
      if (signal.aborted) {
        warn('⚠️ Fallback aborted after transcription.');
        return;
      }
      if (!transcription?.text) return;
      const result = await processTranscription(transcription, { voiceCommands: true, operationId: opId });
      if (!result.isVoiceCommand && !result.hasInjected) await pasteResult(result, true);
      notifyProcessingResult(result);
    } catch (failure) {
      if (signal.aborted) warn('⚠️ Fallback aborted due to signal.');
      else error('❌ Fallback transcription also failed:', failure);
    }
  }

  async function processTranscription(
    transcription: ClientTranscription, options: { voiceCommands?: boolean; operationId?: string } = {},
  ): Promise<ProcessingResult> {
    const outcome = await processing.processText(
      transcription.text, whisperClient.getLastRecordingBlob(), options.voiceCommands !== false);
    const result: ProcessingResult = {
      success: true,
      originalText: outcome.originalText,
      finalText: outcome.finalText,
      triggerUsed: outcome.triggerUsed,
      confidence: transcription.confidence,
      message: 'Processing complete',
      isVoiceCommand: outcome.isVoiceCommand,
      operationId: options.operationId ?? currentOperationId ?? operationId(now(), random),
      correctionsApplied: outcome.correctionsApplied,
      correctionDetails: outcome.correctionDetails,
    };
    notifyProcessingResult(result);
    return result;
  }

  function notifyProcessingResult(result: ProcessingResult): void {
    if (processingCallbacks.length === 0) {
      log('📣 No processing callbacks registered');
      return;
    }
    if (!result.operationId) result.operationId = currentOperationId ?? operationId(now(), random);
    const id = result.operationId;
    if (processedOperationIds.has(id)) {
      log(`⚠️ Operation ${id} already processed, skipping duplicate`);
      return;
    }
    processedOperationIds.add(id);
    for (const entry of [...processingCallbacks]) {
      const failed = (failure: unknown) => error(`❌ Error in callback ${entry.id}:`, failure);
      try {
        const answer = entry.callback(result);
        if (answer instanceof Promise) answer.catch(failed);
      } catch (failure) {
        failed(failure);
      }
    }
    for (const oldest of processedOperationIds) {
      if (processedOperationIds.size <= MAX_PROCESSED_IDS) break;
      processedOperationIds.delete(oldest);
    }
  }

  function onProcessingResult(callback: ProcessingCallback, source = 'unknown'): void {
    const existing = processingCallbacks.find((entry) => entry.source === source);
    if (existing) {
      warn(`⚠️ Replacing existing callback from source: ${source} (${existing.id})`);
      processingCallbacks = processingCallbacks.filter((entry) => entry !== existing);
    }
    processingCallbacks.push({ id: callbackId(source, now(), random), source, callback, registeredAt: now() });
  }

  // A recording the capture client's safety stop ended: processed and pasted
  // like any other, under the same gap rules.
  whisperClient.setSafetyStopHandler(async (transcription) => {
    const result = await processTranscription(transcription, { voiceCommands: true });
    if (!result.isVoiceCommand && !result.hasInjected) await pasteResult(result, false);
    return result;
  });

  function forceMemoryCleanup(): void {
    log('🧠 Forcing aggressive memory cleanup...');
    cacheService.clearAll();
    triggerStore.clearCaches();
    whisperClient.clearAllCaches();
    processingCallbacks = processingCallbacks.filter((entry) => typeof entry.callback === 'function');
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

  function getStatus() {
    const active = triggerStore.getActiveTriggers();
    return {
      isProcessing: !!currentRecordingOperation,
      isRecording: whisperClient.isRecording(),
      triggersCount: triggerStore.getAllTriggers().length,
      activeTriggers: active.length,
      currentOperationId: currentOperationId ?? null,
      activeCallbacks: processingCallbacks.length,
      processedOperationIds: processedOperationIds.size,
    };
  }

  function getPerformanceStats() {
    const used = usedHeap();
    const total = (globalThis.performance as { memory?: { totalJSHeapSize?: number } } | undefined)?.memory?.totalJSHeapSize ?? 0;
    const triggers = triggerStore.getPerformanceStats();
    return {
      memory: {
        usedMB: Math.round(used / MB), totalMB: Math.round(total / MB), limitMB: MAX_MEMORY_USAGE / MB,
        maxAllowedMB: MAX_MEMORY_USAGE / MB,
      },
      whisper: whisperClient.getPerformanceStats(),
      triggers: triggers.triggers,
      personalCorrections: triggers.personalCorrections,
      orchestrator: {
        isProcessing: !!currentRecordingOperation, recordingMutex: !!open, callbackCount: processingCallbacks.length,
        lastPasteTime,
      },
    };
  }

  return {
    start() {
      if (memoryTimer) return;
      manageMemory();
      memoryTimer = (deps.every ?? realEvery)(MEMORY_CHECK_EVERY, manageMemory);
    },
    stop() {
      memoryTimer?.();
      memoryTimer = undefined;
    },
    startHotkeyRecording,
    stopHotkeyRecordingAndPaste,
    onProcessingResult,
    // Told when a paste command failed (not when a paste was refused as too soon or a duplicate).
    onInjectionFailed(listener: (result: InjectionResult) => void): () => void {
      injectionFailureListeners.add(listener);
      return () => injectionFailureListeners.delete(listener);
    },
    processTranscription,
    getStatus,
    getPerformanceStats,
    getWhisperClient: () => whisperClient,
    isOperationOpen: () => !!open,
    manageMemory,
    forceMemoryCleanup,
  };
}

export type DorvalintOrchestrator = ReturnType<typeof createOrchestrator>;
