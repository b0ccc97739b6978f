// Voice training: recording three-second samples of how the user says a
// trigger or a correction, and the view the two training dialogs share.
export { createSampleTrainer, MIN_TICKS, SAMPLE_TICKS, type SampleTrainer } from './sample-trainer';
export { VoiceTrainingView, type VoiceTrainingViewProps } from './components/VoiceTrainingView';
