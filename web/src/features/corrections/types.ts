import type { AudioFingerprint } from '../../lib/audio/fingerprint';

export const CORRECTION_CATEGORIES = ['names', 'places', 'technical', 'brands', 'medical', 'other'] as const;
export const DEFAULT_CONFIDENCE_THRESHOLD = 0.6;

export interface PersonalCorrection {
  id: string;
  type: 'correction';
  correctText: string;
  displayText?: string;
  createdAt: string;
  isActive: boolean;
  category: string;
  voiceSamples: string[];
  usageCount: number;
  confidenceThreshold: number;
  alternativeSpellings: string[];
  voiceFingerprint?: AudioFingerprint;
  fingerprintTimestamp?: number;
}

export interface CorrectionOptions {
  displayText?: string;
  confidenceThreshold?: number;
  alternativeSpellings?: string[];
}

export interface CorrectionMatch {
  correction: PersonalCorrection;
  transcribedText: string;
  correctedText: string;
  confidenceScore: number;
  matchType: 'audio';
  textPosition?: { startIndex: number; endIndex: number };
}

export function orderedCorrection(c: PersonalCorrection): PersonalCorrection {
  const record = {
    id: c.id,
    type: c.type,
    correctText: c.correctText,
    ...(c.displayText !== undefined ? { displayText: c.displayText } : {}),
    createdAt: c.createdAt,
    isActive: c.isActive,
    category: c.category,
    voiceSamples: c.voiceSamples,
    usageCount: c.usageCount,
    confidenceThreshold: c.confidenceThreshold,
    alternativeSpellings: c.alternativeSpellings,
  } as PersonalCorrection;
  if (c.voiceFingerprint !== undefined) record.voiceFingerprint = c.voiceFingerprint;
  if (c.fingerprintTimestamp !== undefined) record.fingerprintTimestamp = c.fingerprintTimestamp;
  return record;
}

export const thresholdOf = (c: Pick<PersonalCorrection, 'confidenceThreshold'>) => c.confidenceThreshold || DEFAULT_CONFIDENCE_THRESHOLD;
