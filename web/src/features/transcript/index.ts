// Transcript clean-up: the rule tables that correct and enhance a transcript,
// and the rule-based grammar check.
export { createTextCorrector, prepareCorrectionRules, type CorrectionOptions, type TextCorrector } from './correction/text-corrector';
export { createTranscriptionEnhancer, prepareEnhancerRules, type TranscriptionEnhancer } from './enhancer/enhancer';
export { createGrammarCorrector, type GrammarCorrector, type GrammarResult } from './enhancer/grammar-corrector';
