// Transcript clean-up: the rule tables that correct and enhance a transcript,
// the rule-based grammar check, and the steps that run them all once ahead of
// the first transcript.
export { createTextCorrector, type CorrectionOptions, type TextCorrector } from './correction/text-corrector';
export { createTranscriptionEnhancer, type TranscriptionEnhancer } from './enhancer/enhancer';
export { createGrammarCorrector, type GrammarCorrector, type GrammarResult } from './enhancer/grammar-corrector';
export { transcriptWarmUpSteps } from './warm-up';
