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
import type { SafetyStopContext, TranscriptionOutcome, WhisperClient } from '../capture/whisper-client';
import type { ClipboardInjector } from './clipboard-injector';
import type { DictationEnd, DictationOutcome } from './dictation-outcome';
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
  const endListeners = new Set<(end: DictationEnd) => void>();
  const safetyStopListeners = new Set<(stop: SafetyStopContext) => void>();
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

  function tell<T>(listeners: Set<(value: T) => void>, value: T): void {
    for (const listener of [...listeners]) {
      try {
        listener(value);
      } catch (failure) {
        error('❌ Error in dictation listener:', failure);
      }
    }
  }

  // A transcription that gave no text, as the dictation's end.
  function missed(outcome: TranscriptionOutcome): DictationOutcome {
    switch (outcome.kind) {
      case 'failed':
        return { kind: 'transcription-failed', error: outcome.error };
      case 'not-run':
        return { kind: 'transcription-failed', error: outcome.reason };
      default:
        return { kind: 'no-speech' };
    }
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

  // What the stop came to; a stop that found its recording finished (or
  // finishing) elsewhere leaves it alone.
  async function stopHotkeyRecordingAndPaste(language?: string): Promise<DictationOutcome> {
    if (starting) await starting.catch(() => {});
    const operation = open;
    if (!operation) {
      warn('⚠️ No recording operation in progress.');
      return { kind: 'left-alone' };
    }
    if (!whisperClient.isRecording()) {
      // A second stop for the same recording (a direct trigger, an emergency
      // event): the running stop-and-paste finishes and closes it on its own.
      if (currentRecordingOperation) {
        log('⏳ Stop-and-paste of this recording already under way');
        return { kind: 'left-alone' };
      }
      // The back end's stop after the safety stop, whose own run finishes the recording.
      warn('⚠️ Not currently recording. Recording state check failed.');
      closeOperation(operation);
      return { kind: 'left-alone' };
    }
    if (operation.controller.signal.aborted) {
      warn('⚠️ Recording operation was aborted.');
      closeOperation(operation);
      return { kind: 'left-alone' };
    }
    if (currentRecordingOperation) {
      log('⚠️ Previous recording operation still in progress, waiting...');
      await currentRecordingOperation.catch((failure) => error('Previous operation failed:', failure));
    }
    const run = performStopRecordingAndPaste(language, operation.controller.signal, currentOperationId);
    currentRecordingOperation = run.then(() => {});
    const running = currentRecordingOperation;
    let outcome: DictationOutcome;
    try {
      outcome = await run;
    } finally {
      if (currentRecordingOperation === running) currentRecordingOperation = undefined;
      closeOperation(operation);
    }
    if (outcome.kind !== 'left-alone') tell(endListeners, { outcome });
    return outcome;
  }

  async function performStopRecordingAndPaste(language: string | undefined, signal: AbortSignal, opId: string | undefined): Promise<DictationOutcome> {
    const t0 = now();
    try {
      const recording = await whisperClient.stopRecording();
      if (!recording) {
        warn('⚠️ No audio was recorded.');
        return { kind: 'no-audio' };
      }
      if (signal.aborted) {
        warn('⚠️ Operation aborted after recording stopped.');
        return { kind: 'left-alone' };
      }
      triggerStore.prepareVoiceMatching(recording);
      const sizeKB = recording.size / 1024;
      const bound = Math.min(45000, Math.max(15000, sizeKB * 500));
      log(`⏱️ Using adaptive transcription timeout: ${(bound / 1000).toFixed(1)}s for ${sizeKB.toFixed(1)}KB`);
      // The transcription is not cut short; a slow one is only reported.
      const slow = setTimeout(() => warn(`⚠️ Transcription timeout after ${(bound / 1000).toFixed(1)}s`), bound);
      let transcribed: TranscriptionOutcome;
      try {
        transcribed = await whisperClient.transcribe(recording, { language, task: 'transcribe' });
      } finally {
        clearTimeout(slow);
      }
      if (transcribed.kind === 'text' && transcribed.transcription.text) {
        const transcription = transcribed.transcription;
        log(`✅ Transcription completed in ${now() - t0}ms: "${transcription.text}"`);
        if (signal.aborted) {
          warn('⚠️ Operation aborted before processing result.');
          return { kind: 'left-alone' };
        }
        return await handleSuccessfulTranscription(transcription, opId);
      }
      log('⚠️ Transcription returned no result. Trying fallback...');
      return await performFallbackTranscription(language, signal, missed(transcribed), opId);
    } catch (failure) {
      if (signal.aborted) {
        warn('⚠️ Operation aborted.');
        return { kind: 'left-alone' };
      }
      error('❌ Critical error in recording operation:', failure, `after ${now() - t0}ms`);
      return { kind: 'transcription-failed', error: errorText(failure) ?? 'the recording could not be processed' };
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
  // (the fallback's rule) also refuses a paste exactly at the gap. Says
  // whether the text was pasted, and why not.
  async function pasteResult(result: ProcessingResult, strict: boolean): Promise<DictationOutcome> {
    const gap = now() - lastPasteTime;
    if (strict ? gap <= PASTE_DEBOUNCE_MS : gap < PASTE_DEBOUNCE_MS) {
      warn(
        strict
          ? `⚠️ Fallback paste operation debounced (last paste was ${gap}ms ago)`
          : `⚠️ Text injection debounced - too soon after last injection (${gap}ms ago)`,
      );
      return { kind: 'not-pasted', reason: `the last paste was ${gap} ms before` };
    }
    log('✅ Injecting text with performance optimizations...');
    const pasteTime = now();
    const injection = await injector.injectText(result.finalText);
    result.hasInjected = true;
    lastPasteTime = pasteTime;
    if (injection.success) return { kind: 'pasted' };
    return { kind: 'not-pasted', reason: injection.reason ?? injection.message };
  }

  // A result already pasted by another path counts as pasted.
  async function deliver(result: ProcessingResult, strict: boolean): Promise<DictationOutcome> {
    if (result.isVoiceCommand) return { kind: 'voice-command' };
    if (result.hasInjected) return { kind: 'pasted' };
    return pasteResult(result, strict);
  }

  async function handleSuccessfulTranscription(transcription: ClientTranscription, opId?: string): Promise<DictationOutcome> {
    const nr = whisperClient.getNoiseReductionSettings();
    log(`🚀 Service Mode: ${whisperClient.getServiceMode()}, noise reduction: ${nr.enabled ? nr.intensity : 'off'}`);
    const result = await processTranscription(transcription, { voiceCommands: true, operationId: opId });
    if (result.isVoiceCommand) log('✅ Voice command executed, not injecting text.');
    const outcome = await deliver(result, false);
    notifyProcessingResult(result);
    return outcome;
  }

  // `first` is what the first transcription came to; it stands when this one
  // cannot run either.
  async function performFallbackTranscription(
    language: string | undefined,
    signal: AbortSignal,
    first: DictationOutcome,
    opId?: string,
  ): Promise<DictationOutcome> {
    try {
      if (signal.aborted) {
        warn('⚠️ Fallback aborted.');
        return { kind: 'left-alone' };
      }
      const recording = whisperClient.getLastRecordingBlob();
      if (!recording) return first;
      const transcribed = await whisperClient.transcribe(recording, { language, task: 'transcribe' });
      if (signal.aborted) {
        warn('⚠️ Fallback aborted after transcription.');
        return { kind: 'left-alone' };
      }
      if (transcribed.kind !== 'text' || !transcribed.transcription.text) {
        return transcribed.kind === 'not-run' ? first : missed(transcribed);
      }
      const result = await processTranscription(transcribed.transcription, { voiceCommands: true, operationId: opId });
      const outcome = await deliver(result, true);
      notifyProcessingResult(result);
      return outcome;
    } catch (failure) {
      if (signal.aborted) {
        warn('⚠️ Fallback aborted due to signal.');
        return { kind: 'left-alone' };
      }
      error('❌ Fallback transcription also failed:', failure);
      return { kind: 'transcription-failed', error: errorText(failure) ?? 'the fallback transcription failed' };
    }
  }

  async function processTranscription(
    transcription: ClientTranscription,
    options: { voiceCommands?: boolean; operationId?: string } = {},
  ): Promise<ProcessingResult> {
    const outcome = await processing.processText(transcription.text, whisperClient.getLastRecordingBlob(), options.voiceCommands !== false);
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

  // A recording the capture client's safety stop ended: the page is told at
  // once, then its text is processed and pasted like any other, under the
  // same gap rules (the paste waits for the keys' release in the back end).
  whisperClient.setSafetyStopHandler({
    stopped: (stop) => tell(safetyStopListeners, stop),
    async transcribed(transcribed, stop) {
      if (transcribed.kind !== 'text' || !transcribed.transcription.text) {
        tell(endListeners, { outcome: missed(transcribed), safetyStop: stop });
        return undefined;
      }
      const result = await processTranscription(transcribed.transcription, { voiceCommands: true });
      tell(endListeners, { outcome: await deliver(result, false), safetyStop: stop });
      return result;
    },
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
        usedMB: Math.round(used / MB),
        totalMB: Math.round(total / MB),
        limitMB: MAX_MEMORY_USAGE / MB,
        maxAllowedMB: MAX_MEMORY_USAGE / MB,
      },
      whisper: whisperClient.getPerformanceStats(),
      triggers: triggers.triggers,
      personalCorrections: triggers.personalCorrections,
      orchestrator: {
        isProcessing: !!currentRecordingOperation,
        recordingMutex: !!open,
        callbackCount: processingCallbacks.length,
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
    // Told once each hotkey dictation is over (its own stop or the safety
    // stop), with what it came to.
    onDictationEnded(listener: (end: DictationEnd) => void): () => void {
      endListeners.add(listener);
      return () => endListeners.delete(listener);
    },
    // Told the moment the safety stop ends a hotkey recording.
    onSafetyStop(listener: (stop: SafetyStopContext) => void): () => void {
      safetyStopListeners.add(listener);
      return () => safetyStopListeners.delete(listener);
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
