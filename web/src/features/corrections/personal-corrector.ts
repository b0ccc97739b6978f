// The service the orchestrator and the Corrections tab use over the
// corrections half of the trigger store.
import { errorText } from '../../lib/errors';
import type { CorrectionMatch, CorrectionOptions, PersonalCorrection } from './types';

export interface CorrectionHalf {
  addPersonalCorrection(text: string, isActive?: boolean, category?: string, options?: CorrectionOptions): string;
  getPersonalCorrectionByCorrectText(text: string): PersonalCorrection | undefined;
  deletePersonalCorrection(id: string): boolean;
  getPersonalCorrectionById(id: string): PersonalCorrection | undefined;
  getAllPersonalCorrections(): PersonalCorrection[];
  findPersonalCorrections(recording: Blob, transcript: string): Promise<CorrectionMatch[]>;
  applyPersonalCorrections(transcript: string, matches: readonly CorrectionMatch[]): string;
}

export interface PersonalCorrectionResult {
  originalText: string;
  correctedText: string;
  appliedCorrections: CorrectionMatch[];
  processingTimeMs: number;
  confidence: number;
}

export function createPersonalCorrector(store: CorrectionHalf, deps: { now?: () => number; error?: (...args: unknown[]) => void } = {}) {
  const now = deps.now ?? (() => performance.now());
  const error = deps.error ?? console.error;

  async function addCorrection(correctText: string, category = 'names', options: CorrectionOptions = {}) {
    const text = (correctText ?? '').trim();
    if (!text) return { success: false as const, error: 'Correct text must be provided' };
    if (store.getPersonalCorrectionByCorrectText(text)) {
      return { success: false as const, error: `Correction for "${correctText}" already exists` };
    }
    try {
      return { success: true as const, correctionId: store.addPersonalCorrection(text, true, category, options) };
    } catch (failure) {
      return { success: false as const, error: errorText(failure) ?? 'Unknown error' };
    }
  }

  async function deleteCorrection(id: string) {
    if (store.getPersonalCorrectionById(id) && store.deletePersonalCorrection(id)) return { success: true as const };
    return { success: false as const, error: store.getPersonalCorrectionById(id) ? 'Correction could not be saved' : 'Correction not found' };
  }

  async function processText(recording: Blob, transcript: string): Promise<PersonalCorrectionResult> {
    const started = now();
    try {
      const appliedCorrections = await store.findPersonalCorrections(recording, transcript);
      const correctedText = store.applyPersonalCorrections(transcript, appliedCorrections);
      const confidence = appliedCorrections.length === 0 ? 1 : appliedCorrections.reduce((sum, m) => sum + m.confidenceScore, 0) / appliedCorrections.length;
      return { originalText: transcript, correctedText, appliedCorrections, processingTimeMs: now() - started, confidence };
    } catch (failure) {
      error('❌ Personal correction processing failed:', failure);
      return { originalText: transcript, correctedText: transcript, appliedCorrections: [], processingTimeMs: now() - started, confidence: 1 };
    }
  }

  function getStats() {
    const all = store.getAllPersonalCorrections();
    return {
      totalCorrections: all.length,
      activeCorrections: all.filter((c) => c.isActive).length,
      correctionsWithVoiceTraining: all.filter((c) => c.voiceFingerprint?.length).length,
      totalUsageCount: all.reduce((sum, c) => sum + (c.usageCount || 0), 0),
      averageConfidence: 0.75,
    };
  }

  return { addCorrection, deleteCorrection, processText, getStats };
}

export type PersonalCorrector = ReturnType<typeof createPersonalCorrector>;
