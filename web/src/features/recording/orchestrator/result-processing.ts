// What the orchestrator makes of a cleaned transcript: a spoken voice command
// carried out, or the personal corrections and the trigger phrases applied.
import type { PersonalCorrectionResult, PersonalCorrector } from '../../corrections';
import type { ScoredTriggerMatch, Trigger, TriggerStore } from '../../triggers';

type Log = (...args: unknown[]) => void;

export const VOICE_MATCH_THRESHOLD = 0.5;

export interface TextOutcome {
  originalText: string;
  finalText: string;
  isVoiceCommand: boolean;
  triggerUsed: Trigger | null;
  correctionsApplied: number;
  correctionDetails?: PersonalCorrectionResult;
}

export interface ResultProcessingDeps {
  triggerStore: Pick<TriggerStore, 'parseVoiceCommand' | 'executeVoiceCommand' | 'processText' | 'findAudioMatches'>;
  personalCorrector: Pick<PersonalCorrector, 'processText'>;
  log?: Log;
  error?: Log;
}

// The match with the highest score; on equal scores the earlier one stays.
function bestMatch(matches: readonly ScoredTriggerMatch[]): ScoredTriggerMatch | undefined {
  let best: ScoredTriggerMatch | undefined;
  for (const match of matches) {
    if (
      best === undefined ||
      typeof best.confidenceScore !== 'number' ||
      (typeof match.confidenceScore === 'number' && match.confidenceScore > best.confidenceScore)
    )
      best = match;
  }
  return best;
}

export function createResultProcessing(deps: ResultProcessingDeps) {
  const { triggerStore, personalCorrector } = deps;
  const log = deps.log ?? console.log;
  const error = deps.error ?? console.error;

  async function processText(transcript: string, recording: Blob | undefined, voiceCommands = true): Promise<TextOutcome> {
    const text = transcript.trim();
    const outcome: TextOutcome = { originalText: text, finalText: text, isVoiceCommand: false, triggerUsed: null, correctionsApplied: 0 };
    if (voiceCommands && triggerStore.parseVoiceCommand(text)) {
      outcome.finalText = triggerStore.executeVoiceCommand(text);
      outcome.isVoiceCommand = true;
      log(`🎙️ Voice command executed. Result: "${outcome.finalText}"`);
      return outcome;
    }
    if (!recording) {
      log('⚠️ No audio blob available, skipping personal corrections');
      outcome.finalText = triggerStore.processText(text);
      return outcome;
    }
    try {
      const corrected = await personalCorrector.processText(recording, text);
      outcome.correctionDetails = corrected;
      outcome.correctionsApplied = corrected.appliedCorrections.length;
      for (const applied of corrected.appliedCorrections) {
        log(
          `🎯 Personal correction: "${applied.transcribedText}" → "${applied.correctedText}"` +
            ` (${applied.confidenceScore.toFixed(2)}, ${applied.matchType})`,
        );
      }
      const best = bestMatch(await triggerStore.findAudioMatches(recording, corrected.correctedText));
      if (!best) {
        outcome.finalText = corrected.correctedText;
      } else if (best.confidenceScore > VOICE_MATCH_THRESHOLD) {
        outcome.finalText = best.trigger.replacement;
        outcome.triggerUsed = best.trigger;
        log(`🔊 Using voice-trained trigger: ${best.trigger.keyword} (${best.confidenceScore})`);
      } else {
        log(`🔊 Voice match confidence too low for ${best.trigger.keyword} (${best.confidenceScore}), replacing phrases in the text`);
        outcome.finalText = triggerStore.processText(corrected.correctedText);
      }
    } catch (failure) {
      error('Error in enhanced processing (corrections + triggers):', failure);
      outcome.finalText = triggerStore.processText(text);
      outcome.correctionsApplied = 0;
      outcome.correctionDetails = undefined;
    }
    return outcome;
  }

  return { processText };
}

export type ResultProcessing = ReturnType<typeof createResultProcessing>;
