// The text steps of one dictation as the page takes them, over the real
// stages: the capture client's clean-up of the engine's text, then the
// orchestrator's voice command, or personal corrections and trigger phrases.
import type { PersonalCorrector } from '../../features/corrections';
import { cleanTranscript, createResultProcessing } from '../../features/recording';
import type { TextCorrector, TranscriptionEnhancer } from '../../features/transcript';
import type { Trigger, TriggerStore } from '../../features/triggers';

export interface RoadParts {
  textCorrector: TextCorrector;
  enhancer: TranscriptionEnhancer;
  store: TriggerStore;
  personalCorrector: PersonalCorrector;
}

export interface RoadResult {
  // The text a dictation ends with: what would be pasted, or a command's reply.
  finalText: string;
  isVoiceCommand: boolean;
  triggerUsed: Trigger | null;
}

export function dictationRoad(parts: RoadParts) {
  const quiet = () => {};
  const processing = createResultProcessing({
    triggerStore: parts.store,
    personalCorrector: parts.personalCorrector,
    log: quiet,
    error: quiet,
  });

  const cleanUp = (transcript: string, language = 'en') =>
    cleanTranscript(transcript, { language }, { textCorrector: parts.textCorrector, enhancer: parts.enhancer, log: quiet, warn: quiet });

  async function finish(cleaned: string, recording?: Blob): Promise<RoadResult> {
    const { finalText, isVoiceCommand, triggerUsed } = await processing.processText(cleaned, recording);
    return { finalText, isVoiceCommand, triggerUsed };
  }

  async function dictate(transcript: string, options: { language?: string; recording?: Blob } = {}): Promise<RoadResult> {
    return finish(cleanUp(transcript, options.language), options.recording);
  }

  return { cleanUp, finish, dictate };
}
