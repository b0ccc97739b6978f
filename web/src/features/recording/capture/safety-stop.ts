// The safety stop's end of a recording: the recorder is stopped; a hotkey
// recording is then reported to the back end as its release, transcribed,
// and finished by the handler the orchestrator set (which takes the text to a
// paste or a voice command), and its operation is closed. The Record tab's
// own recording is only stopped: the tab transcribes it and nothing is pasted.
import type { Invoke } from '../../../lib/bridge';
import { errorText } from '../../../lib/errors';
import type { RecordingStarter } from './recorder-state';
import { SAFETY_STOP_SECONDS } from './capture-settings';
import type { TranscriptionOptions } from './speech-request';
import type { TranscriptionOutcome } from './transcription';

type Log = (...args: unknown[]) => void;

// What became of a recording the safety stop ended: the text as pasted (or a
// voice command's reply) and how it was reached.
export interface SafetyStopOutcome {
  finalText: string;
  triggerUsed: unknown;
  isVoiceCommand: boolean;
}
// Told of a recording the safety stop ended: at once, and with its
// transcription, whatever that came to (answering the processed text when
// there was one).
export interface SafetyStopHandler {
  stopped(stop: SafetyStopContext): void;
  transcribed(outcome: TranscriptionOutcome, stop: SafetyStopContext): Promise<SafetyStopOutcome | undefined>;
}
export interface SafetyStopContext {
  limitSeconds: number;
  // The back end still saw the hotkey held when the recording stopped.
  keysHeld: boolean;
}
// The back end's answer to "recording_timeout_occurred" while the hotkey is still held.
export const TIMEOUT_WHILE_HELD = 'Timeout processed; the hotkey is still held';

export interface SafetyStopDeps {
  invoke: Invoke;
  stopRecording(): Promise<Blob | undefined>;
  transcribe(recording: Blob, options: TranscriptionOptions): Promise<TranscriptionOutcome>;
  lastRecording(): Blob | undefined;
  log: Log;
  warn: Log;
  error: Log;
}

export function createSafetyStop(deps: SafetyStopDeps) {
  const { invoke, log, warn, error } = deps;
  let handler: SafetyStopHandler | undefined;

  async function completeOperation(failureLine: string): Promise<void> {
    try {
      await invoke('complete_transcription_operation');
    } catch (failure) {
      error(failureLine, errorText(failure) ?? failure);
    }
  }

  async function due(limit: number, by: RecordingStarter): Promise<void> {
    log(`⏱️ Safety timeout reached (${limit}s), stopping recording automatically`);
    try {
      await deps.stopRecording();
    } catch (failure) {
      error('Error stopping recording from timeout:', failure);
      return;
    }
    if (by === 'button') return;
    let keysHeld = false;
    try {
      keysHeld = (await invoke('recording_timeout_occurred')) === TIMEOUT_WHILE_HELD;
    } catch (failure) {
      error('Error stopping recording from timeout:', errorText(failure) ?? failure);
    }
    const stop = { limitSeconds: limit, keysHeld };
    try {
      handler?.stopped(stop);
    } catch (failure) {
      error('❌ Safety stop listener failed:', failure);
    }
    void handleRecordingTimeout(stop);
  }

  // The last recording is transcribed and its operation closed, whatever the transcription came to.
  async function handleRecordingTimeout(stop: SafetyStopContext = { limitSeconds: SAFETY_STOP_SECONDS, keysHeld: false }): Promise<void> {
    const recording = deps.lastRecording();
    if (!recording) {
      warn('⚠️ No audio blob available for timeout processing');
      return;
    }
    try {
      const transcribed = await deps.transcribe(recording, { language: 'auto', task: 'transcribe' });
      const handled = handler ? await handler.transcribed(transcribed, stop) : undefined;
      if (transcribed.kind === 'text' && transcribed.transcription.text) {
        const transcription = transcribed.transcription;
        const originalText = transcription.text.trim();
        const outcome = handled ?? { finalText: originalText, triggerUsed: null, isVoiceCommand: false };
        await completeOperation('❌ Failed to clear operation flag after timeout:');
        try {
          await invoke('emit_timeout_completion', {
            result: {
              success: true,
              originalText,
              finalText: outcome.finalText,
              triggerUsed: (outcome.triggerUsed ?? null) as never,
              confidence: transcription.confidence || 0.8,
              message: 'Timeout processing complete',
              isVoiceCommand: outcome.isVoiceCommand,
            },
          });
        } catch (failure) {
          error('❌ Failed to notify UI callbacks:', errorText(failure) ?? failure);
        }
        log('✅ Timeout processing complete');
      } else {
        warn('⚠️ Timeout transcription returned no result');
        await completeOperation('❌ Failed to clear operation flag after timeout:');
      }
    } catch (failure) {
      error('❌ Timeout processing failed:', failure);
      await completeOperation('❌ Failed to clear operation flag after timeout error:');
    }
  }

  return {
    due,
    handleRecordingTimeout,
    setHandler(next: SafetyStopHandler): void {
      handler = next;
    },
  };
}
