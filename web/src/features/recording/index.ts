// Recording: what the capture client uses around a recording, its
// transcription caches and the optional noise reduction.
export { createCacheService, type CacheService, type CacheServiceDeps } from './caches/cache-service';
export type { ClientTranscription } from './caches/types';
export {
  createNoiseReducer, DEFAULT_NOISE_REDUCTION_SETTINGS, NOISE_REDUCTION_STORAGE_KEY, loadNoiseReductionSettings,
  saveNoiseReductionSettings, type NoiseReducer, type NoiseReductionSettings,
} from './noise/noise-reducer';
export type { LanguagePreference } from './languages';
export { createManualRecording, type ManualCaptureClient, type ManualRecording, type ManualRecordingView } from './manual-recording';
export { RecordTab, type RecordTabProps } from './components/RecordTab';
