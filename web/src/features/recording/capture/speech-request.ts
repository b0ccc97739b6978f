// One transcription through the back end: the persistent worker first, the
// one-shot run when that command fails, and the worker's JSON line read into
// a ClientTranscription. Results are cached by the exact recording.
import type { Invoke } from '../../../lib/bridge';
import { errorText } from '../../../lib/errors';
import { markRoad } from '../../../lib/road-marks';
import type { CacheService } from '../caches/cache-service';
import type { ClientTranscription } from '../caches/types';
import type { NoiseReducer, NoiseReductionSettings } from '../noise/noise-reducer';
import { blobBytes } from '../../../lib/audio/blob-bytes';

type Log = (...args: unknown[]) => void;

export interface TranscriptionOptions {
  language?: string; // a code, "auto" for detection, or none
  task?: string;
  domain?: string;
}

export interface SpeechRequestDeps {
  invoke: Invoke;
  cacheService: CacheService;
  noiseReducer: NoiseReducer;
  log: Log;
  warn: Log;
  error: Log;
  // Called once the transcription request is on its way.
  onRequestSent?: () => void;
}

export interface SpeechRequest {
  model: string;
  temperature: number;
  noiseReduction: NoiseReductionSettings;
}

// What a transcription came to when it gave no text: nothing was heard, or
// it failed (the error as the service or the back end said it).
export type TranscriptionMiss = { kind: 'no-speech' } | { kind: 'failed'; error: string };

// The worker's answer line: its text, or why it holds none.
export function parseWorkerAnswer(
  answer: unknown,
  deps: Pick<SpeechRequestDeps, 'warn' | 'error'>,
): { kind: 'text'; text: string; language?: string } | TranscriptionMiss {
  let parsed: unknown = answer;
  if (typeof answer === 'string') {
    try {
      parsed = JSON.parse(answer);
    } catch (failure) {
      deps.warn('❌ Failed to parse transcription result:', errorText(failure));
      return { kind: 'failed', error: 'the speech service gave an answer that is not JSON' };
    }
  }
  const line = (parsed && typeof parsed === 'object' ? parsed : {}) as { text?: unknown; error?: unknown; language?: unknown };
  if (typeof line.error === 'string' && line.error) {
    deps.error('❌ Whisper service error:', line.error);
    return { kind: 'failed', error: line.error };
  }
  if (typeof line.text !== 'string' || !line.text.trim()) {
    deps.warn('❌ Empty transcription result');
    return { kind: 'no-speech' };
  }
  return {
    kind: 'text',
    text: line.text.trim(),
    language: typeof line.language === 'string' && line.language ? line.language : undefined,
  };
}

export function createSpeechRequests(deps: SpeechRequestDeps) {
  const { invoke, cacheService, noiseReducer, log, warn } = deps;

  async function transcribeWithWhisperService(
    recording: Blob,
    options: TranscriptionOptions,
    request: SpeechRequest,
  ): Promise<ClientTranscription | TranscriptionMiss> {
    let audio = recording;
    const nr = request.noiseReduction;
    // Only the light reduction is waited for; a heavier one would only feed a
    // second transcription whose result this recording never uses, so it is not run.
    if (nr.enabled && !nr.fastMode && nr.intensity === 'light') audio = await noiseReducer.processAudio(recording, nr);

    const cached = await cacheService.getCachedTranscriptionResult(audio, options.language, request.model);
    if (cached) {
      log('🎯 Using cached transcription result');
      return cached;
    }

    const audioData = await blobBytes(audio);
    const args = {
      audioData,
      modelName: request.model,
      ...(options.language === undefined ? {} : { language: options.language === 'auto' ? null : options.language }),
    };
    let answer: unknown;
    try {
      markRoad('transcription-sent');
      const request = invoke('transcribe_audio_persistent', args);
      deps.onRequestSent?.();
      answer = await request;
      markRoad('transcription-answered');
    } catch (failure) {
      warn('⚠️ Persistent service failed, falling back to direct mode:', errorText(failure) ?? failure);
      try {
        answer = await invoke('transcribe_audio_direct', { ...args, temperature: request.temperature });
        markRoad('transcription-answered');
      } catch (direct) {
        deps.error('❌ Direct transcription failed:', errorText(direct) ?? direct);
        return { kind: 'failed', error: errorText(direct) ?? errorText(failure) ?? 'the speech service did not answer' };
      }
    }
    const line = parseWorkerAnswer(answer, deps);
    if (line.kind !== 'text') return line;
    const result: ClientTranscription = {
      text: line.text,
      confidence: 0.9,
      language: line.language ?? options.language ?? '',
      task: options.task ?? 'transcribe',
    };
    void cacheService.cacheTranscriptionResult(audio, result, options.language, request.model);
    return result;
  }

  return { transcribeWithWhisperService };
}
