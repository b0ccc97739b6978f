// The stop-and-paste of a hotkey recording: the recorder is stopped, the
// recording transcribed (once more when the first attempt gave no text), the
// text taken as a voice command or processed and pasted, and the back end
// told that the operation is over, whatever happened.
import type { Invoke } from '../../../lib/bridge';
import { errorText } from '../../../lib/errors';
import type { ClientTranscription } from '../caches/types';
import type { TranscriptionOptions } from '../capture/speech-request';
import type { TranscriptionOutcome } from '../capture/transcription';
import type { NoiseReductionSettings } from '../noise/noise-reducer';
import { missedOutcome, type DictationOutcome } from './dictation-outcome';
import type { DictationResults } from './dictation-results';
import type { PasteGate } from './paste-gate';

type Log = (...args: unknown[]) => void;

export interface DictationRunDeps {
  capture: {
    stopRecording(): Promise<Blob | undefined>;
    transcribe(recording: Blob, options: TranscriptionOptions): Promise<TranscriptionOutcome>;
    getLastRecordingBlob(): Blob | undefined;
    getNoiseReductionSettings(): NoiseReductionSettings;
    getServiceMode(): string;
  };
  prepareVoiceMatching(recording: Blob): void;
  results: Pick<DictationResults, 'processTranscription' | 'announce'>;
  paste: Pick<PasteGate, 'deliver'>;
  invoke: Invoke;
  now: () => number;
  log: Log;
  warn: Log;
  error: Log;
}

export function createDictationRun(deps: DictationRunDeps) {
  const { capture, results, paste, invoke, now, log, warn, error } = deps;

  async function handleSuccessfulTranscription(transcription: ClientTranscription, opId?: string): Promise<DictationOutcome> {
    const nr = capture.getNoiseReductionSettings();
    log(`🚀 Service Mode: ${capture.getServiceMode()}, noise reduction: ${nr.enabled ? nr.intensity : 'off'}`);
    const result = await results.processTranscription(transcription, { voiceCommands: true, operationId: opId });
    if (result.isVoiceCommand) log('✅ Voice command executed, not injecting text.');
    const outcome = await paste.deliver(result);
    results.announce(result);
    return outcome;
  }

  // `first` is what the first transcription came to; it stands when this one
  // cannot run either.
  async function performFallbackTranscription(language: string | undefined, first: DictationOutcome, opId?: string): Promise<DictationOutcome> {
    try {
      const recording = capture.getLastRecordingBlob();
      if (!recording) return first;
      const transcribed = await capture.transcribe(recording, { language, task: 'transcribe' });
      if (transcribed.kind !== 'text' || !transcribed.transcription.text) {
        return transcribed.kind === 'not-run' ? first : missedOutcome(transcribed);
      }
      const result = await results.processTranscription(transcribed.transcription, { voiceCommands: true, operationId: opId });
      const outcome = await paste.deliver(result);
      results.announce(result);
      return outcome;
    } catch (failure) {
      error('❌ Fallback transcription also failed:', failure);
      return { kind: 'transcription-failed', error: errorText(failure) ?? 'the fallback transcription failed' };
    }
  }

  return async function stopAndPaste(language: string | undefined, opId: string | undefined): Promise<DictationOutcome> {
    const t0 = now();
    try {
      const recording = await capture.stopRecording();
      if (!recording) {
        warn('⚠️ No audio was recorded.');
        return { kind: 'no-audio' };
      }
      deps.prepareVoiceMatching(recording);
      const sizeKB = recording.size / 1024;
      const bound = Math.min(45000, Math.max(15000, sizeKB * 500));
      log(`⏱️ Using adaptive transcription timeout: ${(bound / 1000).toFixed(1)}s for ${sizeKB.toFixed(1)}KB`);
      // The transcription is not cut short; a slow one is only reported.
      const slow = setTimeout(() => warn(`⚠️ Transcription timeout after ${(bound / 1000).toFixed(1)}s`), bound);
      let transcribed: TranscriptionOutcome;
      try {
        transcribed = await capture.transcribe(recording, { language, task: 'transcribe' });
      } finally {
        clearTimeout(slow);
      }
      if (transcribed.kind === 'text' && transcribed.transcription.text) {
        log(`✅ Transcription completed in ${now() - t0}ms: "${transcribed.transcription.text}"`);
        return await handleSuccessfulTranscription(transcribed.transcription, opId);
      }
      log('⚠️ Transcription returned no result. Trying fallback...');
      return await performFallbackTranscription(language, missedOutcome(transcribed), opId);
    } catch (failure) {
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
  };
}

export type DictationRun = ReturnType<typeof createDictationRun>;
