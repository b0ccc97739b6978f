// The Record tab's recording: records until stopped (by the tab or the
// safety stop), then transcribes. Nothing is pasted. Should its end never
// come, it gives up a little after the safety stop's time.
import type { ClientTranscription } from '../caches/types';
import type { RecorderSession, RecordingOptions } from './recorder-session';
import type { TranscriptionOptions } from './speech-request';

export const BUTTON_RECORDING_GRACE_MS = 5000;

export interface ButtonRecordingDeps {
  session: Pick<RecorderSession, 'start'>;
  safetyStopSeconds(asked?: number): number;
  transcribeAudio(recording: Blob, options: TranscriptionOptions): Promise<ClientTranscription | undefined>;
  error: (...args: unknown[]) => void;
}

export function createButtonRecording(deps: ButtonRecordingDeps) {
  return async function recordAndTranscribe(options: RecordingOptions & TranscriptionOptions = {}): Promise<ClientTranscription | undefined> {
    const started = await deps.session.start('button', options);
    // Stopped before it began: nothing was recorded, as for a stop that found no sound.
    if (started.kind === 'called-off') return undefined;
    if (started.kind !== 'recording') {
      deps.error('Record and transcribe failed:', 'the recording did not start');
      return undefined;
    }
    const { take } = started;
    const limitMs = deps.safetyStopSeconds(options.maxDuration) * 1000 + BUTTON_RECORDING_GRACE_MS;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('Recording timeout')), limitMs);
    });
    try {
      const recording = await Promise.race([take.ended.promise, timedOut]);
      if (!recording) return undefined;
      return await deps.transcribeAudio(recording, { language: options.language, task: options.task, domain: options.domain });
    } finally {
      clearTimeout(timer);
    }
  };
}
