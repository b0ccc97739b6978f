// Recording: the capture client (microphone, recorder pool, transcription
// through the back end), the orchestrator of a hotkey recording with its
// clipboard injector, and what they use around a recording: the
// transcription caches and the optional noise reduction.
export { createCacheService, type CacheService, type CacheServiceDeps } from './caches/cache-service';
export type { ClientTranscription } from './caches/types';
export {
  createNoiseReducer,
  DEFAULT_NOISE_REDUCTION_SETTINGS,
  NOISE_REDUCTION_STORAGE_KEY,
  loadNoiseReductionSettings,
  saveNoiseReductionSettings,
  type NoiseReducer,
  type NoiseReductionSettings,
} from './noise/noise-reducer';
export { LANGUAGES_STORAGE_KEY, defaultLanguages, singleLanguage, type LanguagePreference } from './languages';
export {
  createWhisperClient,
  EXTENDED_SAFETY_STOP_SECONDS,
  SAFETY_STOP_SECONDS,
  SERVICE_MODE,
  TIMEOUT_WHILE_HELD,
  type RecordingOptions,
  type RecordingStateUpdate,
  type SafetyStopContext,
  type SafetyStopHandler,
  type SafetyStopOutcome,
  type TranscriptionOutcome,
  type WhisperClient,
  type WhisperClientDeps,
} from './capture/whisper-client';
export {
  dictationLogLine,
  dictationNotice,
  safetyStopNotice,
  type DictationEnd,
  type DictationNotice,
  type DictationOutcome,
} from './orchestrator/dictation-outcome';
export type { TranscriptionOptions } from './capture/speech-request';
export { DEFAULT_MODEL, DEFAULT_TEMPERATURE, MODEL_STORAGE_KEY, TEMPERATURE_STORAGE_KEY } from './capture/speech-settings';
export { cleanTranscript, lightCleanUp, type CleanupParts } from './capture/transcript-cleanup';
export { POOL_SIZE, streamConstraints } from './capture/recorder-source';
export { createClipboardInjector, CONTENT_DEBOUNCE_MS, type ClipboardInjector, type InjectionResult } from './orchestrator/clipboard-injector';
export {
  createOrchestrator,
  type DorvalintOrchestrator,
  type OrchestratorDeps,
  type ProcessingResult,
  type ProcessingCallback,
  type StartOutcome,
} from './orchestrator/orchestrator';
export { createResultProcessing, type ResultProcessing, type TextOutcome } from './orchestrator/result-processing';
export { createTextRoad, type TextRoadDeps } from './orchestrator/text-road';
export { createManualRecording, type ManualCaptureClient, type ManualRecording, type ManualRecordingView } from './manual-recording';
export { RecordTab, type RecordTabProps } from './components/RecordTab';
