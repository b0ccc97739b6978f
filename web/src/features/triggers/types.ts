import type { AudioFingerprint } from '../../lib/audio/fingerprint';

export const TRIGGER_CATEGORIES = ['general', 'personal', 'work', 'development', 'social', 'finance', 'other'] as const;
// What the trigger form calls the text a trigger pastes, in messages about it.
export const REPLACEMENT_FIELD = 'The replacement text';

export interface Trigger {
  id: string;
  keyword: string;
  replacement: string;
  createdAt: string;
  isActive: boolean;
  category: string;
  voiceSamples: string[];
  voiceFingerprint?: AudioFingerprint;
  fingerprintTimestamp?: number;
}

export interface TriggerMatch {
  trigger: Trigger;
  startIndex: number;
  endIndex: number;
  matchedText: string;
}

export interface ScoredTriggerMatch extends TriggerMatch {
  confidenceScore: number;
}

// Builds a record with its fields in the stored order.
export function orderedTrigger(t: Trigger): Trigger {
  const record: Trigger = {
    id: t.id,
    keyword: t.keyword,
    replacement: t.replacement,
    createdAt: t.createdAt,
    isActive: t.isActive,
    category: t.category,
    voiceSamples: t.voiceSamples,
  };
  if (t.voiceFingerprint !== undefined) record.voiceFingerprint = t.voiceFingerprint;
  if (t.fingerprintTimestamp !== undefined) record.fingerprintTimestamp = t.fingerprintTimestamp;
  return record;
}
