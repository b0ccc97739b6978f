// What the views, the capture client and the orchestrator use of the text pipeline.
export * from './services';
export { createTextCorrector, type TextCorrector, type CorrectionOptions } from './correction/text-corrector';
export type { ClientTranscription } from './caches/types';
export {
  DEFAULT_NOISE_REDUCTION_SETTINGS, NOISE_REDUCTION_STORAGE_KEY, loadNoiseReductionSettings, saveNoiseReductionSettings,
  type NoiseReductionSettings,
} from './caches/noise-reducer';
export type { Trigger, TriggerMatch, ScoredTriggerMatch } from './triggers/types';
export { TRIGGER_CATEGORIES } from './triggers/types';
export type { VoiceCommand } from './triggers/voice-commands';
export type { AudioFingerprint } from './triggers/fingerprint';
export type { PersonalCorrection, CorrectionMatch } from './corrections/types';
export { CORRECTION_CATEGORIES } from './corrections/types';
export type { PersonalCorrectionResult } from './corrections/personal-corrector';
export type { ImportResult, ExportResult } from './trigger-files/trigger-file-service';
export type { TriggerExportFile } from './trigger-files/export-format';
export { exportCorrectionsToFile, importCorrectionsFromFile } from './trigger-files/corrections-file';
export { shellFileAccess, type FileAccess } from './platform/shell-files';
