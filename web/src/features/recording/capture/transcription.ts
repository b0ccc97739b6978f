// One transcription of a recording at a time: the language asked (the one
// enabled language when there is just one), the request through the back
// end with the current model, temperature and noise reduction, the last
// fallback, and the answer's clean-up.
import { errorText } from '../../../lib/errors';
import type { ClientTranscription } from '../caches/types';
import type { NoiseReductionSettings } from '../noise/noise-reducer';
import type { SpeechRequest, TranscriptionMiss, TranscriptionOptions } from './speech-request';

type Log = (...args: unknown[]) => void;

// What a transcription came to: its text, nothing heard, a failure, or not
// run at all (an empty recording, another transcription under way).
export type TranscriptionOutcome = { kind: 'text'; transcription: ClientTranscription } | TranscriptionMiss | { kind: 'not-run'; reason: string };

export interface TranscriptionDeps {
  request(recording: Blob, options: TranscriptionOptions, request: SpeechRequest): Promise<ClientTranscription | TranscriptionMiss>;
  settings: {
    getEnabledLanguageCodes(): string[];
    getModel(): string;
    getTemperature(): number;
    getNoiseReductionSettings(): NoiseReductionSettings;
  };
  clean(text: string, options: { language: string; domain?: string }): string;
  // The recording about to be transcribed.
  onRecording(recording: Blob): void;
  now: () => number;
  log: Log;
  warn: Log;
  error: Log;
}

async function transcribeWithWebSpeechAPI(error: Log): Promise<ClientTranscription | undefined> {
  // This web engine has no speech recognition; the last fallback says so.
  const scope = globalThis as { SpeechRecognition?: unknown; webkitSpeechRecognition?: unknown };
  error(
    '❌ Web Speech API not available:',
    scope.SpeechRecognition || scope.webkitSpeechRecognition
      ? 'it listens to the live microphone, not to a recording'
      : 'no speech recognition in this web engine',
  );
  return undefined;
}

export function createTranscription(deps: TranscriptionDeps) {
  const { settings, now, log, warn, error } = deps;
  let running = false;
  let previous = '';
  const metrics = { count: 0, totalMs: 0, lastMs: 0 };

  async function transcribe(recording: Blob | undefined, options: TranscriptionOptions = {}): Promise<TranscriptionOutcome> {
    if (!recording || recording.size === 0) {
      warn('Empty audio blob, cannot transcribe');
      return { kind: 'not-run', reason: 'the recording is empty' };
    }
    if (running) {
      warn('⚠️ Already transcribing, ignoring duplicate request');
      return { kind: 'not-run', reason: 'another transcription is under way' };
    }
    running = true;
    const started = now();
    try {
      const request = { ...options };
      const enabled = settings.getEnabledLanguageCodes();
      if (enabled.length === 1) {
        request.language = enabled[0];
        log(`🌐 Using single enabled language: ${enabled[0]}`);
      }
      deps.onRecording(recording);
      const result = await deps.request(recording, request, {
        model: settings.getModel(),
        temperature: settings.getTemperature(),
        noiseReduction: settings.getNoiseReductionSettings(),
      });
      if ('kind' in result) {
        warn('⚠️ Whisper service failed, falling back to Web Speech API');
        const spoken = await transcribeWithWebSpeechAPI(error);
        return spoken ? { kind: 'text', transcription: spoken } : result;
      }
      const language = result.language || request.language || 'en';
      const text = deps.clean(result.text, { language, domain: request.domain });
      previous = text;
      metrics.count++;
      metrics.lastMs = now() - started;
      metrics.totalMs += metrics.lastMs;
      return { kind: 'text', transcription: { ...result, text } };
    } catch (failure) {
      error('❌ Transcription failed:', errorText(failure) ?? failure);
      return { kind: 'failed', error: errorText(failure) ?? 'the transcription failed' };
    } finally {
      running = false;
    }
  }

  return {
    transcribe,
    // The text only, none when there is no text.
    async transcribeAudio(recording: Blob | undefined, options: TranscriptionOptions = {}): Promise<ClientTranscription | undefined> {
      const outcome = await transcribe(recording, options);
      return outcome.kind === 'text' ? outcome.transcription : undefined;
    },
    isTranscribing: () => running,
    previous: () => previous,
    forget(): void {
      previous = '';
    },
    stats: () => ({
      count: metrics.count,
      lastMs: metrics.lastMs,
      averageMs: metrics.count ? Math.round(metrics.totalMs / metrics.count) : 0,
      isTranscribing: running,
    }),
  };
}

export type Transcription = ReturnType<typeof createTranscription>;
