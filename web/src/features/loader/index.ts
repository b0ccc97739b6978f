// The start-up loader: the full-window screen that checks the speech runtime
// before the main view is shown, and again while a model switch runs.
export { createLoaderCheck, hasSpeechRecognition, READY_DELAY_MS, type LoaderCheck, type LoaderState } from './loader-check';
export { WhisperServiceLoader } from './components/WhisperServiceLoader';
