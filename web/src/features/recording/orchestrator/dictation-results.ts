// The results of dictations: made from a transcript (a voice command carried
// out, or the corrections and trigger phrases applied) and announced to the
// page's callbacks, one per source, each result once per operation.
import type { PersonalCorrectionResult } from '../../corrections';
import type { Trigger } from '../../triggers';
import type { ClientTranscription } from '../caches/types';
import { callbackId, operationId } from './operation-ids';
import type { ResultProcessing } from './result-processing';

export const MAX_PROCESSED_IDS = 100;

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

export interface DictationResultsDeps {
  processing: Pick<ResultProcessing, 'processText'>;
  lastRecording(): Blob | undefined;
  // The id of the latest hotkey press.
  currentOperationId(): string | undefined;
  now: () => number;
  random: () => number;
  log: Log;
  warn: Log;
  error: Log;
}

export function createDictationResults(deps: DictationResultsDeps) {
  const { now, random, log, warn, error } = deps;
  let callbacks: ResultCallbackEntry[] = [];
  const processedOperationIds = new Set<string>();
  const anyOperationId = () => deps.currentOperationId() ?? operationId(now(), random);

  function announce(result: ProcessingResult): void {
    if (callbacks.length === 0) {
      log('📣 No processing callbacks registered');
      return;
    }
    if (!result.operationId) result.operationId = anyOperationId();
    const id = result.operationId;
    if (processedOperationIds.has(id)) {
      log(`⚠️ Operation ${id} already processed, skipping duplicate`);
      return;
    }
    processedOperationIds.add(id);
    for (const entry of [...callbacks]) {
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

  async function processTranscription(
    transcription: ClientTranscription,
    options: { voiceCommands?: boolean; operationId?: string } = {},
  ): Promise<ProcessingResult> {
    const outcome = await deps.processing.processText(transcription.text, deps.lastRecording(), options.voiceCommands !== false);
    const result: ProcessingResult = {
      success: true,
      originalText: outcome.originalText,
      finalText: outcome.finalText,
      triggerUsed: outcome.triggerUsed,
      confidence: transcription.confidence,
      message: 'Processing complete',
      isVoiceCommand: outcome.isVoiceCommand,
      operationId: options.operationId ?? anyOperationId(),
      correctionsApplied: outcome.correctionsApplied,
      correctionDetails: outcome.correctionDetails,
    };
    announce(result);
    return result;
  }

  return {
    processTranscription,
    announce,
    onProcessingResult(callback: ProcessingCallback, source = 'unknown'): void {
      const existing = callbacks.find((entry) => entry.source === source);
      if (existing) {
        warn(`⚠️ Replacing existing callback from source: ${source} (${existing.id})`);
        callbacks = callbacks.filter((entry) => entry !== existing);
      }
      callbacks.push({ id: callbackId(source, now(), random), source, callback, registeredAt: now() });
    },
    // Drops what is no callback any more.
    prune(): void {
      callbacks = callbacks.filter((entry) => typeof entry.callback === 'function');
    },
    callbackCount: () => callbacks.length,
    processedCount: () => processedOperationIds.size,
  };
}

export type DictationResults = ReturnType<typeof createDictationResults>;
