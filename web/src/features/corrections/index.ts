// Personal corrections: spellings the user trained by voice, kept as the
// second half of the trigger store, and the corrections file.
export { createCorrectionStore, type CorrectionStore, type CorrectionStoreDeps } from './correction-store';
export { createPersonalCorrector, type PersonalCorrectionResult, type PersonalCorrector } from './personal-corrector';
export { CORRECTION_CATEGORIES, type CorrectionMatch, type CorrectionOptions, type PersonalCorrection } from './types';
export { exportCorrectionsToFile, importCorrectionsFromFile } from './corrections-file';
export { createCorrectionDraft, type CorrectionDraft } from './correction-draft';
export { CorrectionsTab, type CorrectionsTabProps, type CorrectionRow } from './components/CorrectionsTab';
export { CorrectionVoiceTraining } from './components/CorrectionVoiceTraining';
