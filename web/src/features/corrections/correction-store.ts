// The personal corrections half of the trigger store: records of correct
// spellings with recorded pronunciations, found in a transcript by sound.
import type { AudioFingerprint } from '../../lib/audio/fingerprint';
import type { Fingerprinter } from '../../lib/audio/fingerprinter';
import { makeId, recordingToDataUrl } from '../../lib/records';
import type { KeyValueStorage } from '../../lib/storage';
import { replaceSpans } from '../../lib/text';
import { findWholeWord, foldCase } from './spelling-search';
import {
  DEFAULT_CONFIDENCE_THRESHOLD, orderedCorrection, thresholdOf,
  type CorrectionMatch, type CorrectionOptions, type PersonalCorrection,
} from './types';

export const CORRECTIONS_STORAGE_KEY = 'dorvalint_personal_corrections';
export const UNREADABLE_CORRECTIONS_PREFIX = 'dorvalint_personal_corrections_unreadable_';

export interface CorrectionStoreDeps {
  storage: KeyValueStorage;
  fingerprinter: Fingerprinter;
  now: () => number;
  random: () => number;
  log: (...args: unknown[]) => void;
  error: (...args: unknown[]) => void;
}

const normalise = (text: string) => text.toLowerCase().trim();
const isStoredCorrection = (value: unknown): value is PersonalCorrection =>
  !!value && typeof value === 'object' && !Array.isArray(value)
  && typeof (value as { correctText?: unknown }).correctText === 'string';

export function createCorrectionStore(deps: CorrectionStoreDeps) {
  const { storage, fingerprinter, now, random, log, error } = deps;
  const corrections = new Map<string, PersonalCorrection>();
  let correctionIdCounter = 0;

  function save(): boolean {
    try {
      storage.setItem(CORRECTIONS_STORAGE_KEY, JSON.stringify([...corrections.values()]));
      return true;
    } catch (failure) {
      error('Failed to save personal corrections:', failure);
      return false;
    }
  }

  function load(): void {
    const saved = storage.getItem(CORRECTIONS_STORAGE_KEY);
    if (saved === null) return;
    try {
      const parsed: unknown = JSON.parse(saved);
      if (!Array.isArray(parsed)) throw new Error('Saved personal corrections are not a list');
      const usable = parsed.filter(isStoredCorrection);
      if (usable.length < parsed.length) throw new Error('Some saved personal corrections are unreadable');
      for (const record of usable) corrections.set(normalise(record.correctText), record);
      log(`📂 Loaded ${corrections.size} saved personal corrections`);
    } catch (failure) {
      error('Failed to load saved personal corrections:', failure);
      // Keep what was stored before the next save writes over it.
      try { storage.setItem(`${UNREADABLE_CORRECTIONS_PREFIX}${now()}`, saved); } catch { /* nothing more to do */ }
      for (const record of safeRecords(saved)) corrections.set(normalise(record.correctText), record);
    }
  }

  function safeRecords(saved: string): PersonalCorrection[] {
    try {
      const parsed: unknown = JSON.parse(saved);
      return Array.isArray(parsed) ? parsed.filter(isStoredCorrection) : [];
    } catch {
      return [];
    }
  }

  function addPersonalCorrection(
    correctText: string, isActive = true, category = 'names', options: CorrectionOptions = {},
  ): string {
    correctionIdCounter++;
    const id = makeId('correction', now(), correctionIdCounter, random);
    const text = correctText.trim();
    const record = orderedCorrection({
      id, type: 'correction', correctText: text,
      ...(options.displayText !== undefined ? { displayText: options.displayText.trim() } : {}),
      createdAt: new Date(now()).toISOString(), isActive, category, voiceSamples: [], usageCount: 0,
      confidenceThreshold: options.confidenceThreshold || DEFAULT_CONFIDENCE_THRESHOLD,
      alternativeSpellings: options.alternativeSpellings ? [...options.alternativeSpellings] : [],
    });
    const key = normalise(text);
    const previous = corrections.get(key);
    corrections.set(key, record);
    if (!save()) {
      if (previous) corrections.set(key, previous);
      else corrections.delete(key);
      throw new Error('The personal corrections could not be saved');
    }
    return id;
  }

  function addPersonalCorrectionComplete(record: PersonalCorrection): boolean {
    if (!record || typeof record.correctText !== 'string' || !record.correctText) {
      error('❌ Failed to add complete personal correction:', 'the record has no correctText');
      return false;
    }
    corrections.set(normalise(record.correctText), record);
    return save();
  }

  const getPersonalCorrectionById = (id: string) => [...corrections.values()].find((c) => c.id === id);
  const getPersonalCorrectionByCorrectText = (text: string) => corrections.get(normalise(text));
  const getAllPersonalCorrections = () => [...corrections.values()];
  const getActivePersonalCorrections = () => getAllPersonalCorrections().filter((c) => c.isActive);

  function updatePersonalCorrection(id: string, changes: Partial<PersonalCorrection>): boolean {
    const current = getPersonalCorrectionById(id);
    if (!current) return false;
    const previousKey = normalise(current.correctText);
    const updated = orderedCorrection({ ...current, ...changes, correctText: current.correctText });
    if (changes.correctText !== undefined && changes.correctText !== current.correctText) {
      updated.correctText = changes.correctText.trim();
    }
    const key = normalise(updated.correctText);
    if (key !== previousKey) {
      corrections.delete(previousKey);
      corrections.delete(key);
    }
    corrections.set(key, updated);
    return save();
  }

  function deletePersonalCorrection(id: string): boolean {
    const current = getPersonalCorrectionById(id);
    if (!current) return false;
    corrections.delete(normalise(current.correctText));
    return save();
  }

  async function addPersonalCorrectionVoiceSample(id: string, recording: Blob): Promise<boolean> {
    const record = getPersonalCorrectionById(id);
    if (!record) return false;
    const before = orderedCorrection(record);
    try {
      const voiceSamples = [...record.voiceSamples, await recordingToDataUrl(recording)];
      const voiceFingerprint = await fingerprinter.generateAudioFingerprint(recording, `${id}_sample_${voiceSamples.length}`);
      Object.assign(record, { voiceSamples, voiceFingerprint, fingerprintTimestamp: now() });
      if (!save()) {
        for (const key of Object.keys(record)) delete (record as unknown as Record<string, unknown>)[key];
        Object.assign(record, before);
        throw new Error('the personal corrections could not be saved');
      }
      log(`✅ Added voice sample for correction → "${record.correctText}"`);
      return true;
    } catch (failure) {
      error(`❌ Failed to add voice sample for correction → "${record.correctText}":`, failure);
      return false;
    }
  }

  function removePersonalCorrectionVoiceSample(id: string, index: number): boolean {
    const record = getPersonalCorrectionById(id);
    if (!record?.voiceSamples || index < 0 || index >= record.voiceSamples.length) return false;
    record.voiceSamples = record.voiceSamples.filter((_, i) => i !== index);
    return save();
  }

  function locate(transcript: string, folded: string, correction: PersonalCorrection) {
    const candidates = [correction.correctText.toLowerCase(), ...(correction.alternativeSpellings ?? [])];
    for (const candidate of candidates) {
      const found = findWholeWord(transcript, candidate, folded);
      if (found) return found;
    }
    return undefined;
  }

  async function findPersonalCorrections(recording: Blob, transcript: string): Promise<CorrectionMatch[]> {
    const active = getActivePersonalCorrections();
    if (active.length === 0) {
      log('📋 No active personal corrections found');
      return [];
    }
    let input: AudioFingerprint | undefined;
    const folded = foldCase(transcript);
    const matches: CorrectionMatch[] = [];
    for (const correction of active) {
      try {
        if (!correction.voiceFingerprint) {
          log(`⏭️ Skipping "${correction.correctText}" - no voice training`);
          continue;
        }
        input ??= await fingerprinter.generateAudioFingerprint(recording, 'correction_input');
        const score = fingerprinter.compareFingerprints(input, correction.voiceFingerprint,
          `${correction.id}_${correction.fingerprintTimestamp ?? 'unknown'}`);
        if (score < thresholdOf(correction)) continue;
        const found = locate(transcript, folded, correction);
        matches.push({
          correction,
          transcribedText: found ? found.text : transcript,
          correctedText: correction.correctText,
          confidenceScore: score,
          matchType: 'audio',
          ...(found ? { textPosition: { startIndex: found.startIndex, endIndex: found.endIndex } } : {}),
        });
        correction.usageCount = (correction.usageCount || 0) + 1;
      } catch (failure) {
        error(`❌ Error checking personal correction "${correction.correctText}":`, failure);
      }
    }
    if (matches.length > 0) save();
    return matches.sort((a, b) => b.confidenceScore - a.confidenceScore);
  }

  function applyPersonalCorrections(transcript: string, matches: readonly CorrectionMatch[]): string {
    if (matches.length === 0) return transcript;
    // Overlapping finds are settled first: the best score keeps its span.
    const kept: CorrectionMatch[] = [];
    const byScore = [...matches].sort((a, b) => b.confidenceScore - a.confidenceScore);
    for (const match of byScore) {
      const span = match.textPosition;
      if (!span) {
        log(`⚠️ Skipping "${match.correctedText}" - no exact word boundary match`);
        continue;
      }
      const overlaps = kept.some((k) => k.textPosition!.startIndex < span.endIndex && span.startIndex < k.textPosition!.endIndex);
      if (!overlaps) kept.push(match);
    }
    return replaceSpans(transcript, kept.map((match) => {
      const { startIndex, endIndex } = match.textPosition!;
      const sentenceStart = startIndex === 0 || transcript.slice(startIndex - 2, startIndex) === '. ';
      const text = match.correction.correctText;
      return { startIndex, endIndex, text: sentenceStart ? text.charAt(0).toUpperCase() + text.slice(1) : text };
    }));
  }

  load();

  return {
    counts: () => {
      const all = getAllPersonalCorrections();
      return {
        total: all.length,
        active: all.filter((c) => c.isActive).length,
        withVoiceFingerprints: all.filter((c) => c.voiceFingerprint?.length).length,
      };
    },
    operations: {
      addPersonalCorrection, addPersonalCorrectionComplete, updatePersonalCorrection, deletePersonalCorrection,
      getPersonalCorrectionById, getPersonalCorrectionByCorrectText, getAllPersonalCorrections,
      getActivePersonalCorrections, addPersonalCorrectionVoiceSample, removePersonalCorrectionVoiceSample,
      findPersonalCorrections, applyPersonalCorrections,
    },
  };
}

export type CorrectionStore = ReturnType<typeof createCorrectionStore>;
