// The page's one audio client: it owns the microphone streams and recorders,
// records one utterance at a time, hands the recording to the back end for
// transcription and cleans the answer up. It also keeps the user's speech
// settings. Making it opens nothing; `start` warms the microphone.
import type { Invoke } from '../../../lib/bridge';
import { blobBytes } from '../../../lib/audio/blob-bytes';
import { errorText } from '../../../lib/errors';
import { markRoad } from '../../../lib/road-marks';
import type { MediaPlatform, RecorderLike } from '../../../lib/media';
import type { KeyValueStorage } from '../../../lib/storage';
import { createTextCorrector, type GrammarCorrector, type TextCorrector, type TranscriptionEnhancer } from '../../transcript';
import type { CacheService } from '../caches/cache-service';
import type { ClientTranscription } from '../caches/types';
import type { LanguagePreference } from '../languages';
import { DEFAULT_NOISE_REDUCTION_SETTINGS, type NoiseReducer, type NoiseReductionSettings } from '../noise/noise-reducer';
import { createRecorderSource } from './recorder-source';
import { createSpeechRequests, type TranscriptionMiss, type TranscriptionOptions } from './speech-request';
import { createSpeechSettings } from './speech-settings';
import { cleanTranscript } from './transcript-cleanup';

export const SAFETY_STOP_SECONDS = 30;
export const EXTENDED_SAFETY_STOP_SECONDS = 120;
export const SERVICE_MODE = 'persistent-with-fallback';
// The recording is stored for the back end's recovery at the latest this long after the stop.
export const STORE_AT_LATEST_MS = 250;

type Log = (...args: unknown[]) => void;

export interface RecordingStateUpdate {
  isRecording: boolean;
  duration: number;
  audioLevel: number;
  error?: string;
}

export interface RecordingOptions {
  maxDuration?: number; // seconds
  [other: string]: unknown;
}

// What a transcription came to: its text, nothing heard, a failure, or not
// run at all (an empty recording, another transcription under way).
export type TranscriptionOutcome = { kind: 'text'; transcription: ClientTranscription } | TranscriptionMiss | { kind: 'not-run'; reason: string };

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

export interface WhisperClientDeps {
  invoke: Invoke;
  media: MediaPlatform;
  storage: KeyValueStorage;
  cacheService: CacheService;
  noiseReducer: NoiseReducer;
  enhancer: TranscriptionEnhancer;
  grammarCorrector?: GrammarCorrector;
  textCorrector?: TextCorrector;
  now?: () => number;
  log?: Log;
  warn?: Log;
  error?: Log;
}

interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
}
function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

// The words of a failed start: the error's name and message together, so
// that "NotFoundError" is seen whether the engine put it in one or the other.
function startFailureText(failure: unknown): string {
  if (failure instanceof Error) return failure.name && failure.name !== 'Error' ? `${failure.name}: ${failure.message}` : failure.message;
  return errorText(failure) ?? String(failure);
}

export function createWhisperClient(deps: WhisperClientDeps) {
  const { invoke, cacheService } = deps;
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  const error = deps.error ?? console.error;

  log('🎤 WhisperClient initialized (simplified)');
  const textCorrector = deps.textCorrector ?? createTextCorrector((line) => log(line));
  textCorrector.addCustomTerms('technical', {
    'web assembly': 'WebAssembly',
    'web rtc': 'WebRTC',
    'dorva lint': 'Dorvalint',
    'voice to text': 'voice-to-text',
    'speech to text': 'speech-to-text',
    qt: 'Qt',
    typescript: 'TypeScript',
  });
  const settings = createSpeechSettings(deps.storage, error);
  let selectedMicrophoneId: string | null = null;
  const source = createRecorderSource({ media: deps.media, deviceId: () => selectedMicrophoneId, log, warn, error });
  // Kept by the back end for when this page cannot finish the recording
  // itself. Sent right after the transcription request, so that its bytes do
  // not travel ahead of the request on the bridge, or shortly after the stop.
  let pendingStore: { recording: Blob; timer: ReturnType<typeof setTimeout> } | undefined;
  function flushStore(): void {
    const pending = pendingStore;
    if (!pending) return;
    pendingStore = undefined;
    clearTimeout(pending.timer);
    void blobBytes(pending.recording)
      .then((audioData) => invoke('store_recording_audio_data', { audioData }))
      .catch((failure) => warn('⚠️ Failed to store audio data for backend recovery:', errorText(failure) ?? failure));
  }
  function storeForRecovery(recording: Blob): void {
    flushStore();
    pendingStore = { recording, timer: setTimeout(flushStore, STORE_AT_LATEST_MS) };
  }
  const speech = createSpeechRequests({
    invoke,
    cacheService,
    noiseReducer: deps.noiseReducer,
    log,
    warn,
    error,
    onRequestSent: flushStore,
  });

  let mediaRecorder: RecorderLike | undefined;
  let audioChunks: Blob[] = [];
  let isCurrentlyRecording = false;
  let isStarting = false;
  let recordingStartTime = 0;
  let recordingTimeoutId: ReturnType<typeof setTimeout> | undefined;
  let stateCallback: ((update: RecordingStateUpdate) => void) | undefined;
  let lastRecordingBlob: Blob | undefined;
  let isTranscribing = false;
  let previousTranscription = '';
  let noiseReductionSettings: NoiseReductionSettings = { ...DEFAULT_NOISE_REDUCTION_SETTINGS };
  let extendedRecordingMode = false;
  let safetyStopHandler: SafetyStopHandler | undefined;
  // Settles with the assembled recording (or none) when the current recording ends.
  let recordingEnded: Deferred<Blob | undefined> | undefined;
  // The recording under way is the Record tab's: its safety stop only ends it.
  let manualRecording = false;
  const metrics = {
    recordingStarts: 0,
    lastStartMs: 0,
    transcriptions: 0,
    totalTranscriptionMs: 0,
    lastTranscriptionMs: 0,
    totalAudioKB: 0,
    recordings: 0,
  };

  function notify(update: RecordingStateUpdate): void {
    try {
      stateCallback?.(update);
    } catch (failure) {
      error('❌ Recording state callback failed:', failure);
    }
  }

  function clearSafetyStop(): void {
    if (recordingTimeoutId !== undefined) clearTimeout(recordingTimeoutId);
    recordingTimeoutId = undefined;
  }

  // Ends the recording's bookkeeping whichever way it ended.
  function finishRecording(recorder: RecorderLike, recording: Blob | undefined): void {
    if (mediaRecorder === recorder) mediaRecorder = undefined;
    audioChunks = [];
    isCurrentlyRecording = false;
    manualRecording = false;
    clearSafetyStop();
    source.release(recorder);
    const ended = recordingEnded;
    recordingEnded = undefined;
    ended?.resolve(recording);
  }

  function assemble(recorder: RecorderLike, chunks: Blob[]): Blob | undefined {
    if (chunks.length === 0) {
      warn('⚠️ No audio data collected during recording');
      return undefined;
    }
    const recording = new Blob(chunks, { type: recorder.mimeType || 'audio/webm' });
    markRoad('recorder-stopped');
    log(`📊 Audio size: ${Math.round(recording.size / 1024)}KB`);
    metrics.recordings++;
    metrics.totalAudioKB += recording.size / 1024;
    lastRecordingBlob = recording;
    storeForRecovery(recording);
    // Its bytes are read now, while the page gets the transcription ready.
    void blobBytes(recording).catch(() => {});
    return recording;
  }

  async function startRecording(options: RecordingOptions = {}, manual = false): Promise<boolean> {
    if (isCurrentlyRecording || isStarting) {
      warn('Already recording, ignoring startRecording call');
      return false;
    }
    isStarting = true;
    const started = now();
    let recorder: RecorderLike | undefined;
    try {
      // Not waited for: the recorder starts at once, the clipboard is empty long before the paste.
      void invoke('clear_clipboard_on_recording_start').catch((failure) => warn('⚠️ Failed to clear clipboard (non-critical):', errorText(failure) ?? failure));
      recorder = await source.takeRecorder();
      if (!recorder) throw new Error('Failed to create MediaRecorder');
      const chunks: Blob[] = [];
      audioChunks = chunks;
      recorder.ondataavailable = (event) => {
        if (event.data && event.data.size > 0) chunks.push(event.data);
      };
      const taken = recorder;
      recorder.onerror = (event) => {
        error('❌ MediaRecorder error:', (event as { error?: unknown })?.error ?? event);
        // A recorder that broke down while recording ends the recording; nothing is kept.
        if (mediaRecorder === taken && taken.state === 'inactive') {
          notify({ isRecording: false, duration: now() - recordingStartTime, audioLevel: 0 });
          finishRecording(taken, undefined);
        }
      };
      recorder.start();
      mediaRecorder = recorder;
      isCurrentlyRecording = true;
      manualRecording = manual;
      recordingStartTime = now();
      recordingEnded = deferred();
      metrics.recordingStarts++;
      metrics.lastStartMs = recordingStartTime - started;
      notify({ isRecording: true, duration: 0, audioLevel: 0 });
      const limit = options.maxDuration ?? (extendedRecordingMode ? EXTENDED_SAFETY_STOP_SECONDS : SAFETY_STOP_SECONDS);
      if (extendedRecordingMode) log(`⏱️ Extended recording mode active - recording stops after ${limit} seconds`);
      recordingTimeoutId = setTimeout(() => {
        void onSafetyStop(limit);
      }, limit * 1000);
      return true;
    } catch (failure) {
      const message = startFailureText(failure);
      error('❌ Failed to start recording:', message);
      if (message.includes('Permission denied') || message.includes('NotAllowedError')) {
        error('🚫 Microphone permission denied. Please allow microphone access.');
      } else if (message.includes('NotFoundError')) {
        error('🎙️ No microphone found. Please connect a microphone.');
      }
      if (recorder && mediaRecorder !== recorder) source.release(recorder);
      isCurrentlyRecording = false;
      notify({ isRecording: false, duration: 0, error: message, audioLevel: 0 });
      return false;
    } finally {
      isStarting = false;
    }
  }

  async function stopRecording(): Promise<Blob | undefined> {
    const recorder = mediaRecorder;
    if (!recorder || recorder.state === 'inactive') {
      warn('⚠️ No active recording to stop');
      if (recorder) finishRecording(recorder, undefined);
      return undefined;
    }
    clearSafetyStop();
    const chunks = audioChunks;
    const stopped = new Promise<Blob | undefined>((resolve, reject) => {
      recorder.onstop = () => resolve(assemble(recorder, chunks));
      recorder.onerror = (event) => reject(new Error(`Recorder failed: ${errorText((event as { error?: unknown })?.error) ?? 'unknown error'}`));
    });
    try {
      recorder.stop();
    } catch (failure) {
      finishRecording(recorder, undefined);
      throw failure;
    }
    isCurrentlyRecording = false;
    notify({ isRecording: false, duration: now() - recordingStartTime, audioLevel: 0 });
    let recording: Blob | undefined;
    try {
      recording = await stopped;
      return recording;
    } finally {
      finishRecording(recorder, recording);
    }
  }

  async function onSafetyStop(limit: number): Promise<void> {
    recordingTimeoutId = undefined;
    log(`⏱️ Safety timeout reached (${limit}s), stopping recording automatically`);
    const manual = manualRecording;
    try {
      await stopRecording();
    } catch (failure) {
      error('Error stopping recording from timeout:', failure);
      return;
    }
    // The Record tab's own recording is transcribed by the tab; nothing is pasted.
    if (manual) return;
    let keysHeld = false;
    try {
      keysHeld = (await invoke('recording_timeout_occurred')) === TIMEOUT_WHILE_HELD;
    } catch (failure) {
      error('Error stopping recording from timeout:', errorText(failure) ?? failure);
    }
    const stop = { limitSeconds: limit, keysHeld };
    try {
      safetyStopHandler?.stopped(stop);
    } catch (failure) {
      error('❌ Safety stop listener failed:', failure);
    }
    void handleRecordingTimeout(stop);
  }

  async function completeOperation(failureLine: string): Promise<void> {
    try {
      await invoke('complete_transcription_operation');
    } catch (failure) {
      error(failureLine, errorText(failure) ?? failure);
    }
  }

  // A recording the safety stop ended is transcribed and finished here: the
  // handler the orchestrator set takes the text to a paste (or a voice command).
  async function handleRecordingTimeout(stop: SafetyStopContext = { limitSeconds: SAFETY_STOP_SECONDS, keysHeld: false }): Promise<void> {
    const recording = lastRecordingBlob;
    if (!recording) {
      warn('⚠️ No audio blob available for timeout processing');
      return;
    }
    try {
      const transcribed = await transcribe(recording, { language: 'auto', task: 'transcribe' });
      const handled = safetyStopHandler ? await safetyStopHandler.transcribed(transcribed, stop) : undefined;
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

  async function transcribeWithWebSpeechAPI(): Promise<ClientTranscription | undefined> {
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

  async function transcribeAudio(recording: Blob | undefined, options: TranscriptionOptions = {}): Promise<ClientTranscription | undefined> {
    const outcome = await transcribe(recording, options);
    return outcome.kind === 'text' ? outcome.transcription : undefined;
  }

  async function transcribe(recording: Blob | undefined, options: TranscriptionOptions = {}): Promise<TranscriptionOutcome> {
    if (!recording || recording.size === 0) {
      warn('Empty audio blob, cannot transcribe');
      return { kind: 'not-run', reason: 'the recording is empty' };
    }
    if (isTranscribing) {
      warn('⚠️ Already transcribing, ignoring duplicate request');
      return { kind: 'not-run', reason: 'another transcription is under way' };
    }
    isTranscribing = true;
    const started = now();
    try {
      const request = { ...options };
      const enabled = settings.enabledCodes();
      if (enabled.length === 1) {
        request.language = enabled[0];
        log(`🌐 Using single enabled language: ${enabled[0]}`);
      }
      lastRecordingBlob = recording;
      const result = await speech.transcribeWithWhisperService(recording, request, {
        model: settings.getModel(),
        temperature: settings.getTemperature(),
        noiseReduction: noiseReductionSettings,
      });
      if ('kind' in result) {
        warn('⚠️ Whisper service failed, falling back to Web Speech API');
        const spoken = await transcribeWithWebSpeechAPI();
        return spoken ? { kind: 'text', transcription: spoken } : result;
      }
      const language = result.language || request.language || 'en';
      const text = cleanTranscript(
        result.text,
        { language, domain: request.domain },
        {
          textCorrector,
          enhancer: deps.enhancer,
          grammarCorrector: deps.grammarCorrector,
          log,
          warn,
        },
      );
      previousTranscription = text;
      metrics.transcriptions++;
      metrics.lastTranscriptionMs = now() - started;
      metrics.totalTranscriptionMs += metrics.lastTranscriptionMs;
      return { kind: 'text', transcription: { ...result, text } };
    } catch (failure) {
      error('❌ Transcription failed:', errorText(failure) ?? failure);
      return { kind: 'failed', error: errorText(failure) ?? 'the transcription failed' };
    } finally {
      isTranscribing = false;
    }
  }

  // The Record tab's recording: records until stopped (by the tab or the
  // safety stop), then transcribes. Nothing is pasted.
  async function recordAndTranscribe(options: RecordingOptions & TranscriptionOptions = {}): Promise<ClientTranscription | undefined> {
    const started = await startRecording(options, true);
    if (!started) {
      error('Record and transcribe failed:', 'the recording did not start');
      return undefined;
    }
    const ended = recordingEnded!.promise;
    const limitMs = (options.maxDuration ?? (extendedRecordingMode ? EXTENDED_SAFETY_STOP_SECONDS : SAFETY_STOP_SECONDS)) * 1000 + 5000;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timedOut = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('Recording timeout')), limitMs);
    });
    try {
      const recording = await Promise.race([ended, timedOut]);
      if (!recording) return undefined;
      return await transcribeAudio(recording, { language: options.language, task: options.task, domain: options.domain });
    } finally {
      clearTimeout(timer);
    }
  }

  function setMicrophone(deviceId: string | null | undefined): void {
    const id = deviceId || null;
    log(`🎙️ Microphone set to: ${id ?? 'default'}`);
    if (id === selectedMicrophoneId) return;
    selectedMicrophoneId = id;
    source.rewarm();
  }

  function switchWhisperModel(name: string): { success: true } | { success: false; error: string } {
    try {
      settings.setModel(name);
      clearAllCaches();
      return { success: true };
    } catch (failure) {
      return { success: false, error: errorText(failure) ?? 'Failed to switch model' };
    }
  }

  function switchWhisperTemperature(value: number): { success: true } | { success: false; error: string } {
    if (typeof value !== 'number' || !(value >= 0 && value <= 1)) {
      return { success: false, error: 'Temperature must be between 0.0 and 1.0' };
    }
    settings.setTemperature(value);
    clearAllCaches();
    return { success: true };
  }

  function clearAllCaches(): void {
    cacheService.clearAll();
  }

  function getPerformanceStats() {
    return {
      caching: cacheService.getStats(),
      transcription: {
        serviceMode: SERVICE_MODE,
        model: settings.getModel(),
        temperature: settings.getTemperature(),
        count: metrics.transcriptions,
        lastMs: metrics.lastTranscriptionMs,
        averageMs: metrics.transcriptions ? Math.round(metrics.totalTranscriptionMs / metrics.transcriptions) : 0,
        isTranscribing,
      },
      recording: {
        isRecording: isCurrentlyRecording,
        starts: metrics.recordingStarts,
        lastStartMs: metrics.lastStartMs,
        averageAudioSizeKB: metrics.recordings ? Math.round(metrics.totalAudioKB / metrics.recordings) : 0,
        extendedRecordingMode,
      },
      noiseReduction: {
        enabled: noiseReductionSettings.enabled,
        intensity: noiseReductionSettings.intensity,
        environmentProfile: noiseReductionSettings.environmentProfile,
        ...deps.noiseReducer.getPerformanceStats(),
      },
      pool: source.getStats(),
      overall: { microphone: selectedMicrophoneId ?? 'default', hasLastRecording: !!lastRecordingBlob },
    };
  }

  function dispose(): void {
    const recorder = mediaRecorder;
    if (recorder) {
      try {
        if (recorder.state !== 'inactive') recorder.stop();
      } catch {
        // Stopping a recorder that is going away anyway.
      }
      finishRecording(recorder, undefined);
    }
    source.dispose();
    flushStore();
    stateCallback = undefined;
    lastRecordingBlob = undefined;
    previousTranscription = '';
  }

  return {
    start() {
      source.start();
      log('✅ WhisperClient ready');
    },
    startRecording: (options: RecordingOptions = {}) => startRecording(options, false),
    stopRecording,
    isRecording: () => isCurrentlyRecording,
    transcribeAudio,
    // The same, with what it came to when there is no text.
    transcribe,
    recordAndTranscribe,
    handleRecordingTimeout,
    getLastRecordingBlob: () => lastRecordingBlob,
    getPreviousTranscription: () => previousTranscription,
    onRecordingStateChange(callback: (update: RecordingStateUpdate) => void) {
      stateCallback = callback;
    },
    // The orchestrator finishes a recording the safety stop ended.
    setSafetyStopHandler(handler: SafetyStopHandler) {
      safetyStopHandler = handler;
    },
    setMicrophone,
    getMicrophone: () => selectedMicrophoneId,
    // The system's devices changed: the ready streams are opened again.
    refreshAudioStreams: () => source.rewarm(),
    getAvailableLanguages: (): LanguagePreference[] => settings.getLanguages(),
    setPreferredLanguages: (list: readonly LanguagePreference[]) => settings.setLanguages(list),
    getEnabledLanguageCodes: () => settings.enabledCodes(),
    resetLanguagePreferences: () => settings.resetLanguages(),
    setModel: (name: string) => settings.setModel(name),
    getModel: () => settings.getModel(),
    getTemperature: () => settings.getTemperature(),
    getServiceMode: () => SERVICE_MODE,
    getNoiseReductionSettings: () => ({ ...noiseReductionSettings }),
    isExtendedRecordingMode: () => extendedRecordingMode,
    switchWhisperModel,
    switchWhisperTemperature,
    setNoiseReductionSettings(next: NoiseReductionSettings) {
      noiseReductionSettings = { ...next };
      log(`🔇 Noise reduction settings updated: ${next.enabled ? `${next.intensity} mode` : 'disabled'}`);
    },
    setExtendedRecordingMode(enabled: boolean) {
      extendedRecordingMode = !!enabled;
      log(`⏱️ Extended recording mode ${enabled ? 'enabled (up to 2 minutes)' : 'disabled (30 seconds max)'}`);
    },
    getPerformanceStats,
    clearAllCaches,
    dispose,
  };
}

export type WhisperClient = ReturnType<typeof createWhisperClient>;
