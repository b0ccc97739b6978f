// The text steps of one dictation in the order the capture client and the
// orchestrator take them, over the real clean-up stages, trigger store and
// personal corrector: the light clean-up, the corrector for texts of five or
// more words and the enhancer; then a voice command, or the personal
// corrections and the trigger phrases.
import type { PersonalCorrector } from '../../features/corrections';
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
  const { textCorrector, enhancer, store, personalCorrector } = parts;

  // What the capture client makes of a transcript.
  function cleanUp(transcript: string, language = 'en'): string {
    let text = transcript.replace(/([.!?;:,])[.!?;:,]+/g, '$1').replace(/\s+/g, ' ').trim();
    if (text.split(/\s+/).length >= 5) text = textCorrector.correctText(text, { language, domain: 'general' });
    return enhancer.enhanceTranscription(text, language);
  }

  // What the orchestrator makes of the cleaned text.
  async function finish(cleaned: string, recording?: Blob): Promise<RoadResult> {
    const text = cleaned.trim();
    if (store.parseVoiceCommand(text)) {
      return { finalText: store.executeVoiceCommand(text), isVoiceCommand: true, triggerUsed: null };
    }
    if (!recording) return { finalText: store.processText(text), isVoiceCommand: false, triggerUsed: null };
    const { correctedText } = await personalCorrector.processText(recording, text);
    const matches = await store.findAudioMatches(recording, correctedText);
    const best = matches.reduce<(typeof matches)[number] | undefined>(
      (top, match) => (top === undefined || match.confidenceScore > top.confidenceScore ? match : top), undefined);
    if (best && best.confidenceScore > 0.5) {
      return { finalText: best.trigger.replacement, isVoiceCommand: false, triggerUsed: best.trigger };
    }
    return { finalText: store.processText(correctedText), isVoiceCommand: false, triggerUsed: null };
  }

  async function dictate(transcript: string, options: { language?: string; recording?: Blob } = {}): Promise<RoadResult> {
    return finish(cleanUp(transcript, options.language), options.recording);
  }

  return { cleanUp, finish, dictate };
}
