// The page's one audio client: it owns the microphone streams and recorders,
// records one utterance at a time, hands the recording to the back end for
// transcription and cleans the answer up. It also keeps the user's capture
// settings. Making it opens nothing; `start` warms the microphone. Its parts:
// the settings, the recorder session, the transcription, the safety stop,
// the Record tab's recording and the copy kept for the back end's recovery.
import type { Invoke } from '../../../lib/bridge';
import { blobBytes } from '../../../lib/audio/blob-bytes';
import type { MediaPlatform } from '../../../lib/media';
import type { KeyValueStorage } from '../../../lib/storage';
import { createTextCorrector, type GrammarCorrector, type TextCorrector, type TranscriptionEnhancer } from '../../transcript';
import type { CacheService } from '../caches/cache-service';
import type { NoiseReducer } from '../noise/noise-reducer';
import { createButtonRecording } from './button-recording';
import { createCaptureSettings } from './capture-settings';
import { createRecorderSession, type RecordingOptions, type RecordingStateUpdate } from './recorder-session';
import { createRecorderSource } from './recorder-source';
import { createRecoveryStore } from './recovery-store';
import { createSafetyStop, type SafetyStopHandler } from './safety-stop';
import { createSpeechRequests } from './speech-request';
import { cleanTranscript } from './transcript-cleanup';
import { createTranscription } from './transcription';

export { EXTENDED_SAFETY_STOP_SECONDS, SAFETY_STOP_SECONDS } from './capture-settings';
export type { RecordingOptions, RecordingStateUpdate } from './recorder-session';
export type { RecorderState, RecordingStarter } from './recorder-state';
export { STORE_AT_LATEST_MS } from './recovery-store';
export { TIMEOUT_WHILE_HELD, type SafetyStopContext, type SafetyStopHandler, type SafetyStopOutcome } from './safety-stop';
export type { TranscriptionOutcome } from './transcription';

export const SERVICE_MODE = 'persistent-with-fallback';

type Log = (...args: unknown[]) => void;

// Words the speech engine splits or writes in lower case.
const TECHNICAL_TERMS = {
  'web assembly': 'WebAssembly',
  'web rtc': 'WebRTC',
  'dorva lint': 'Dorvalint',
  'voice to text': 'voice-to-text',
  'speech to text': 'speech-to-text',
  qt: 'Qt',
  typescript: 'TypeScript',
};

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

export function createWhisperClient(deps: WhisperClientDeps) {
  const { invoke, cacheService } = deps;
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  const error = deps.error ?? console.error;

  log('🎤 WhisperClient initialized (simplified)');
  const textCorrector = deps.textCorrector ?? createTextCorrector((line) => log(line));
  textCorrector.addCustomTerms('technical', TECHNICAL_TERMS);
  const settings = createCaptureSettings({ storage: deps.storage, cacheService, onMicrophoneChanged: () => source.rewarm(), log, error });
  const source = createRecorderSource({ media: deps.media, deviceId: settings.getMicrophone, log, warn, error });
  const recovery = createRecoveryStore(invoke, warn);
  const speech = createSpeechRequests({ invoke, cacheService, noiseReducer: deps.noiseReducer, log, warn, error, onRequestSent: recovery.flush });

  let lastRecording: Blob | undefined;
  const transcription = createTranscription({
    request: speech.transcribeWithWhisperService,
    settings,
    clean: (text, options) => cleanTranscript(text, options, { textCorrector, enhancer: deps.enhancer, grammarCorrector: deps.grammarCorrector, log, warn }),
    onRecording: (recording) => {
      lastRecording = recording;
    },
    now,
    log,
    warn,
    error,
  });
  const session = createRecorderSession({
    source,
    invoke,
    now,
    safetyStopSeconds: (options) => settings.safetyStopSeconds(options.maxDuration),
    isExtendedRecordingMode: settings.isExtendedRecordingMode,
    onRecording(recording) {
      lastRecording = recording;
      recovery.keep(recording);
      // Its bytes are read now, while the page gets the transcription ready.
      void blobBytes(recording).catch(() => {});
    },
    onSafetyStop: (limit, by) => void safetyStop.due(limit, by),
    log,
    warn,
    error,
  });
  const safetyStop = createSafetyStop({
    invoke,
    stopRecording: session.stop,
    transcribe: transcription.transcribe,
    lastRecording: () => lastRecording,
    log,
    warn,
    error,
  });
  const recordAndTranscribe = createButtonRecording({
    session,
    safetyStopSeconds: settings.safetyStopSeconds,
    transcribeAudio: transcription.transcribeAudio,
    error,
  });

  function getPerformanceStats() {
    const noiseReduction = settings.getNoiseReductionSettings();
    return {
      caching: cacheService.getStats(),
      transcription: {
        serviceMode: SERVICE_MODE,
        model: settings.getModel(),
        temperature: settings.getTemperature(),
        ...transcription.stats(),
      },
      recording: { ...session.stats(), extendedRecordingMode: settings.isExtendedRecordingMode() },
      noiseReduction: {
        enabled: noiseReduction.enabled,
        intensity: noiseReduction.intensity,
        environmentProfile: noiseReduction.environmentProfile,
        ...deps.noiseReducer.getPerformanceStats(),
      },
      pool: source.getStats(),
      overall: { microphone: settings.getMicrophone() ?? 'default', hasLastRecording: !!lastRecording },
    };
  }

  function dispose(): void {
    session.dispose();
    source.dispose();
    recovery.flush();
    lastRecording = undefined;
    transcription.forget();
  }

  const { safetyStopSeconds: _limit, ...settingsApi } = settings;
  return {
    start() {
      source.start();
      log('✅ WhisperClient ready');
    },
    // A hotkey recording; the Record tab's is recordAndTranscribe.
    startRecording: async (options: RecordingOptions = {}) => (await session.start('hotkey', options)).kind === 'recording',
    stopRecording: session.stop,
    isRecording: session.isRecording,
    // The recorder's state, with who started the recording under way.
    recorderState: session.state,
    transcribeAudio: transcription.transcribeAudio,
    // The same, with what it came to when there is no text.
    transcribe: transcription.transcribe,
    recordAndTranscribe,
    handleRecordingTimeout: safetyStop.handleRecordingTimeout,
    getLastRecordingBlob: () => lastRecording,
    getPreviousTranscription: transcription.previous,
    onRecordingStateChange(callback: (update: RecordingStateUpdate) => void) {
      session.onStateChange(callback);
    },
    // The orchestrator finishes a recording the safety stop ended.
    setSafetyStopHandler(handler: SafetyStopHandler) {
      safetyStop.setHandler(handler);
    },
    // The system's devices changed: the ready streams are opened again.
    refreshAudioStreams: () => source.rewarm(),
    getServiceMode: () => SERVICE_MODE,
    ...settingsApi,
    getPerformanceStats,
    clearAllCaches: () => cacheService.clearAll(),
    dispose,
  };
}

export type WhisperClient = ReturnType<typeof createWhisperClient>;
