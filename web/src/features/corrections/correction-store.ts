// The personal corrections half of the trigger store: records of correct
// spellings with recorded pronunciations, found in a transcript by sound.
import type { Fingerprinter } from '../../lib/audio/fingerprinter';
import { refuseUnpastable } from '../../lib/pasted-text';
import { makeId } from '../../lib/records';
import { createRecordList } from '../../lib/record-list';
import type { KeyValueStorage } from '../../lib/storage';
import { replaceSpans } from '../../lib/text';
import { findWholeWord, foldCase, type FoldedText } from './spelling-search';
import { DEFAULT_CONFIDENCE_THRESHOLD, orderedCorrection, thresholdOf, type CorrectionMatch, type CorrectionOptions, type PersonalCorrection } from './types';

export const CORRECTIONS_STORAGE_KEY = 'dorvalint_personal_corrections';
export const UNREADABLE_CORRECTIONS_PREFIX = 'dorvalint_personal_corrections_unreadable_';
// The usage counts that grew since the record above was last written, by
// correction id: a transcript that matched writes only these few, not the
// whole record with its voice samples. The next write of the record takes
// them in.
export const CORRECTION_USES_STORAGE_KEY = 'dorvalint_personal_corrections_usage';

export interface CorrectionStoreDeps {
  storage: KeyValueStorage;
  fingerprinter: Fingerprinter;
  now: () => number;
  random: () => number;
  log: (...args: unknown[]) => void;
  error: (...args: unknown[]) => void;
}

const normalise = (text: string) => text.toLowerCase().trim();
// What the corrections form calls the text a correction pastes.
export const CORRECT_TEXT_FIELD = 'The correct text';
const isStoredCorrection = (value: unknown): value is PersonalCorrection =>
  !!value && typeof value === 'object' && !Array.isArray(value) && typeof (value as { correctText?: unknown }).correctText === 'string';

export function createCorrectionStore(deps: CorrectionStoreDeps) {
  const { storage, fingerprinter, now, random, log, error } = deps;
  // Ids whose count in memory is ahead of the stored record.
  const countedSinceSave = new Set<string>();
  const corrections = createRecordList<PersonalCorrection>({
    keyOf: (c) => normalise(c.correctText),
    text: { of: (c) => c.correctText, with: (c, correctText) => ({ ...c, correctText }), clean: (text) => text.trim() },
    ordered: orderedCorrection,
    write(records) {
      try {
        storage.setItem(CORRECTIONS_STORAGE_KEY, JSON.stringify(records));
      } catch (failure) {
        error('Failed to save personal corrections:', failure);
        return false;
      }
      countedSinceSave.clear();
      // Left behind, the counts stay harmless: loading keeps the larger count.
      try {
        storage.removeItem(CORRECTION_USES_STORAGE_KEY);
      } catch {
        /* nothing more to do */
      }
      return true;
    },
    fingerprinter,
    now,
    voiceSampleTexts: {
      name: (c) => `correction → "${c.correctText}"`,
      deleted: 'the correction was deleted meanwhile',
      notSaved: 'the personal corrections could not be saved',
    },
    log,
    error,
  });
  let correctionIdCounter = 0;

  function saveUses(): void {
    const uses: Record<string, number> = {};
    for (const record of corrections.all()) if (countedSinceSave.has(record.id)) uses[record.id] = record.usageCount;
    try {
      storage.setItem(CORRECTION_USES_STORAGE_KEY, JSON.stringify(uses));
    } catch (failure) {
      // The counts stay in memory and go out with the next write of the record.
      error('Failed to save personal corrections:', failure);
    }
  }

  // Counts only grow, so the larger of the record's and the later one holds.
  function loadUses(): void {
    const saved = storage.getItem(CORRECTION_USES_STORAGE_KEY);
    if (saved === null) return;
    let uses: unknown;
    try {
      uses = JSON.parse(saved);
    } catch (failure) {
      error('Failed to load saved personal corrections:', failure);
      return;
    }
    if (!uses || typeof uses !== 'object' || Array.isArray(uses)) return;
    const byId = new Map(Object.entries(uses as Record<string, unknown>));
    for (const record of corrections.all()) {
      const count = byId.get(record.id);
      if (typeof count !== 'number' || !Number.isFinite(count) || !(count > (record.usageCount || 0))) continue;
      corrections.hold({ ...record, usageCount: count });
      countedSinceSave.add(record.id);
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
      for (const record of usable) corrections.hold(record);
      log(`📂 Loaded ${corrections.size()} saved personal corrections`);
    } catch (failure) {
      error('Failed to load saved personal corrections:', failure);
      // Keep what was stored before the next save writes over it.
      try {
        storage.setItem(`${UNREADABLE_CORRECTIONS_PREFIX}${now()}`, saved);
      } catch {
        /* nothing more to do */
      }
      for (const record of safeRecords(saved)) corrections.hold(record);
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

  const newId = () => {
    correctionIdCounter++;
    return makeId('correction', now(), correctionIdCounter, random);
  };

  function addPersonalCorrection(correctText: string, isActive = true, category = 'names', options: CorrectionOptions = {}): string {
    const text = correctText.trim();
    if (!text) throw new Error('Correct text must be provided');
    refuseUnpastable(text, CORRECT_TEXT_FIELD);
    const id = newId();
    const record = orderedCorrection({
      id,
      type: 'correction',
      correctText: text,
      ...(options.displayText !== undefined ? { displayText: options.displayText.trim() } : {}),
      createdAt: new Date(now()).toISOString(),
      isActive,
      category,
      voiceSamples: [],
      usageCount: 0,
      confidenceThreshold: options.confidenceThreshold || DEFAULT_CONFIDENCE_THRESHOLD,
      alternativeSpellings: options.alternativeSpellings ? [...options.alternativeSpellings] : [],
    });
    if (!corrections.add(record)) {
      throw new Error('The personal corrections could not be saved');
    }
    return id;
  }

  // Keeps the record's own id unless another correction holds it (an export
  // of a correction renamed since): then the record gets a new one, so an id
  // always names one correction. Throws when its text cannot be pasted safely.
  function addPersonalCorrectionComplete(record: PersonalCorrection): boolean {
    if (!record || typeof record.correctText !== 'string' || !record.correctText.trim()) {
      error('❌ Failed to add complete personal correction:', 'the record has no correctText');
      return false;
    }
    refuseUnpastable(record.correctText, CORRECT_TEXT_FIELD);
    const key = normalise(record.correctText);
    const holder = getPersonalCorrectionById(record.id);
    const stored = holder && normalise(holder.correctText) !== key ? { ...record, id: newId() } : record;
    return corrections.add(stored);
  }

  // Throws when the new text cannot be pasted safely (nothing changes).
  function updatePersonalCorrection(id: string, changes: Partial<PersonalCorrection>): boolean {
    refuseUnpastable(changes.correctText, CORRECT_TEXT_FIELD);
    return corrections.update(id, changes);
  }

  const getPersonalCorrectionById = corrections.byId;
  const getPersonalCorrectionByCorrectText = (text: string) => corrections.get(normalise(text));
  const getActivePersonalCorrections = corrections.active;

  function locate(transcript: string, folded: FoldedText, correction: PersonalCorrection) {
    const candidates = [correction.correctText, ...(correction.alternativeSpellings ?? [])];
    for (const candidate of candidates) {
      const found = findWholeWord(transcript, candidate, folded);
      if (found) return found;
    }
    return undefined;
  }

  async function findPersonalCorrections(recording: Blob, transcript: string): Promise<CorrectionMatch[]> {
    if (getActivePersonalCorrections().length === 0) {
      log('📋 No active personal corrections found');
      return [];
    }
    // The one wait comes first, so the records compared below are the current ones.
    const input = getActivePersonalCorrections().some((c) => c.voiceFingerprint)
      ? await fingerprinter.generateAudioFingerprint(recording, 'correction_input')
      : undefined;
    const folded = foldCase(transcript);
    const matches: CorrectionMatch[] = [];
    for (const correction of getActivePersonalCorrections()) {
      try {
        if (!correction.voiceFingerprint || !input) {
          log(`⏭️ Skipping "${correction.correctText}" - no voice training`);
          continue;
        }
        const score = fingerprinter.compareFingerprints(input, correction.voiceFingerprint, `${correction.id}_${correction.fingerprintTimestamp ?? 'unknown'}`);
        // Written so that a score that is no number never counts as a match.
        if (!(score >= thresholdOf(correction))) continue;
        const found = locate(transcript, folded, correction);
        const counted = { ...correction, usageCount: (correction.usageCount || 0) + 1 };
        corrections.hold(counted);
        countedSinceSave.add(correction.id);
        matches.push({
          correction: counted,
          transcribedText: found ? found.text : transcript,
          correctedText: counted.correctText,
          confidenceScore: score,
          matchType: 'audio',
          ...(found ? { textPosition: { startIndex: found.startIndex, endIndex: found.endIndex } } : {}),
        });
      } catch (failure) {
        error(`❌ Error checking personal correction "${correction.correctText}":`, failure);
      }
    }
    if (matches.length > 0) saveUses();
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
    return replaceSpans(
      transcript,
      kept.map((match) => {
        const { startIndex, endIndex } = match.textPosition!;
        const sentenceStart = startIndex === 0 || transcript.slice(startIndex - 2, startIndex) === '. ';
        const text = match.correction.correctText;
        return { startIndex, endIndex, text: sentenceStart ? text.charAt(0).toUpperCase() + text.slice(1) : text };
      }),
    );
  }

  load();
  loadUses();

  return {
    counts: corrections.counts,
    operations: {
      addPersonalCorrection,
      addPersonalCorrectionComplete,
      updatePersonalCorrection,
      deletePersonalCorrection: corrections.remove,
      getPersonalCorrectionById,
      getPersonalCorrectionByCorrectText,
      getAllPersonalCorrections: corrections.all,
      getActivePersonalCorrections,
      addPersonalCorrectionVoiceSample: corrections.addVoiceSample,
      removePersonalCorrectionVoiceSample: corrections.removeVoiceSample,
      findPersonalCorrections,
      applyPersonalCorrections,
    },
  };
}

export type CorrectionStore = ReturnType<typeof createCorrectionStore>;
