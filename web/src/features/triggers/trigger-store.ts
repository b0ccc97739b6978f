// The page's one store of text triggers: spoken phrases that expand into
// stored texts, the voice commands that manage them, and their voice samples.
// Its second half, the personal corrections, lives in ../corrections.
import { NEUTRAL_SCORE } from '../../lib/audio/fingerprint';
import type { Fingerprinter } from '../../lib/audio/fingerprinter';
import { refuseUnpastable, unpastableReason } from '../../lib/pasted-text';
import { makeId } from '../../lib/records';
import { createRecordList, isVoiceTrained } from '../../lib/record-list';
import type { KeyValueStorage } from '../../lib/storage';
import { replaceSpans } from '../../lib/text';
import { createCorrectionStore, type CorrectionStore } from '../corrections';
import { DEFAULT_TRIGGERS, migratedCategory } from './default-triggers';
import { findPhrases } from './phrases';
import { orderedTrigger, REPLACEMENT_FIELD, TRIGGER_CATEGORIES, type ScoredTriggerMatch, type Trigger, type TriggerMatch } from './types';
import { parseVoiceCommand, type VoiceCommand } from './voice-commands';

export const TRIGGERS_STORAGE_KEY = 'dorvalint_triggers';
// Where an unreadable stored list is kept before the defaults replace it.
export const UNREADABLE_TRIGGERS_PREFIX = 'dorvalint_triggers_unreadable_';

export interface TriggerStoreDeps {
  storage: KeyValueStorage;
  fingerprinter: Fingerprinter;
  now?: () => number;
  random?: () => number;
  log?: (...args: unknown[]) => void;
  error?: (...args: unknown[]) => void;
}

const normalise = (keyword: string) => keyword.toLowerCase().trim();

const isStoredTrigger = (value: unknown): value is Trigger => {
  const r = value as Record<string, unknown> | null;
  return !!r && typeof r === 'object' && !Array.isArray(r) && typeof r.id === 'string' && typeof r.keyword === 'string' && typeof r.replacement === 'string';
};

export function createTriggerStore(deps: TriggerStoreDeps) {
  const { storage, fingerprinter } = deps;
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const log = deps.log ?? console.log;
  const error = deps.error ?? console.error;
  const triggers = createRecordList<Trigger>({
    keyOf: (t) => t.keyword,
    text: { of: (t) => t.keyword, with: (t, keyword) => ({ ...t, keyword }), clean: normalise },
    ordered: orderedTrigger,
    write(records) {
      try {
        storage.setItem(TRIGGERS_STORAGE_KEY, JSON.stringify(records));
        return true;
      } catch (failure) {
        error('Failed to save triggers:', failure);
        return false;
      }
    },
    fingerprinter,
    now,
    voiceSampleTexts: {
      name: (t) => `trigger "${t.keyword}"`,
      deleted: 'the trigger was deleted meanwhile',
      notSaved: 'the trigger list could not be saved',
    },
    log,
    error,
  });
  let triggerIdCounter = 0;

  function keepAside(text: string): void {
    try {
      storage.setItem(`${UNREADABLE_TRIGGERS_PREFIX}${now()}`, text);
    } catch (failure) {
      error('Failed to keep the unreadable trigger list:', failure);
    }
  }

  function loadSavedTriggers(): void {
    const saved = storage.getItem(TRIGGERS_STORAGE_KEY);
    if (saved === null) return;
    let records: unknown[];
    try {
      const parsed: unknown = JSON.parse(saved);
      if (!Array.isArray(parsed)) throw new Error('Saved triggers are not a list');
      records = parsed;
    } catch (failure) {
      error('Failed to load saved triggers:', failure);
      keepAside(saved);
      return;
    }
    const usable = records.filter(isStoredTrigger);
    if (usable.length < records.length) keepAside(saved);
    if (usable.length === 0) return;
    for (const record of usable) {
      if (!record.category) {
        record.category = migratedCategory(record.keyword);
        log(`🔧 Migrating trigger "${record.keyword}" to category "${record.category}"`);
      }
      if (!Array.isArray(record.voiceSamples)) record.voiceSamples = [];
      triggers.hold(record);
    }
    triggers.save();
    log(`📂 Loaded ${triggers.size()} saved triggers (with category migration)`);
  }

  function newTrigger(keyword: string, replacement: string, isActive: boolean, category: string): Trigger {
    const key = normalise(keyword);
    if (!key) throw new Error('A trigger needs a keyword');
    refuseUnpastable(replacement, REPLACEMENT_FIELD);
    triggerIdCounter++;
    const id = makeId('trigger', now(), triggerIdCounter, random);
    return { id, keyword: key, replacement, createdAt: new Date(now()).toISOString(), isActive, category, voiceSamples: [] };
  }

  // Throws when the replacement cannot be pasted safely or the list could not
  // be saved; the trigger is then not kept.
  function addTrigger(keyword: string, replacement: string, isActive = true, category = 'general'): string {
    const record = newTrigger(keyword, replacement, isActive, category);
    if (!triggers.add(record)) throw new Error('The trigger list could not be saved');
    return record.id;
  }

  // Throws when the new replacement cannot be pasted safely (nothing changes);
  // false as the list's update says.
  function updateTrigger(id: string, changes: Partial<Trigger>): boolean {
    refuseUnpastable(changes.replacement, REPLACEMENT_FIELD);
    return triggers.update(id, changes);
  }

  const getTriggerByKeyword = (keyword: string) => triggers.get(normalise(keyword));

  // Disabled triggers are not expanded: switching one off is how the user
  // keeps its phrase in the text.
  function findMatches(text: string): TriggerMatch[] {
    const matches: TriggerMatch[] = [];
    for (const phrase of findPhrases(text)) {
      const trigger = getTriggerByKeyword(phrase.keyword);
      if (trigger?.isActive) {
        matches.push({ trigger, startIndex: phrase.startIndex, endIndex: phrase.endIndex, matchedText: phrase.matchedText });
      }
    }
    return matches;
  }

  function processText(text: string): string {
    const matches = findMatches(text);
    if (matches.length === 0) return text;
    return replaceSpans(
      text,
      matches.map((m) => ({ startIndex: m.startIndex, endIndex: m.endIndex, text: m.trigger.replacement })),
    );
  }

  function runCommand(command: VoiceCommand): string {
    const notSaved = `Failed to save trigger "${command.keyword}".`;
    const saved = (reply: string, ok: boolean) => (ok ? reply : notSaved);
    switch (command.action) {
      case 'add': {
        if (!command.keyword || !command.replacement) return 'Invalid add command format.';
        // A replacement that cannot be pasted safely is not kept.
        if (unpastableReason(command.replacement, REPLACEMENT_FIELD)) return notSaved;
        const existing = getTriggerByKeyword(command.keyword);
        if (existing) {
          return saved(`Updated trigger "${command.keyword}" with new replacement.`, triggers.update(existing.id, { replacement: command.replacement }));
        }
        return saved(`Added trigger "${command.keyword}".`, triggers.add(newTrigger(command.keyword, command.replacement, true, 'general')));
      }
      case 'delete': {
        if (!command.keyword) return 'Invalid delete command format.';
        const existing = getTriggerByKeyword(command.keyword);
        if (!existing) return `Trigger "${command.keyword}" not found.`;
        return saved(`Deleted trigger "${command.keyword}".`, triggers.remove(existing.id));
      }
      case 'list': {
        if (triggers.size() === 0) return 'No triggers configured.';
        return `Active triggers: ${triggers.keys().join(', ')}`;
      }
      case 'enable':
      case 'disable': {
        if (!command.keyword) return `Invalid ${command.action} command format.`;
        const existing = getTriggerByKeyword(command.keyword);
        if (!existing) return `Trigger "${command.keyword}" not found.`;
        const enable = command.action === 'enable';
        return saved(`${enable ? 'Enabled' : 'Disabled'} trigger "${command.keyword}".`, triggers.update(existing.id, { isActive: enable }));
      }
      default:
        return 'Unknown command action.';
    }
  }

  function executeVoiceCommand(text: string): string {
    const command = parseVoiceCommand(text);
    return command ? runCommand(command) : `Command not recognized: "${text}"`;
  }

  async function findAudioMatches(recording: Blob, text: string): Promise<ScoredTriggerMatch[]> {
    const matches = findMatches(text);
    if (matches.length === 0) return [];
    // A trigger without voice data scores neutral whatever was said: the
    // recording is decoded only when a named trigger has some to compare with.
    const input = matches.some((match) => match.trigger.voiceFingerprint)
      ? await fingerprinter.generateAudioFingerprint(recording, 'current_input')
      : undefined;
    const scored = matches.map((match) => {
      const { voiceFingerprint, fingerprintTimestamp, id } = match.trigger;
      const confidenceScore =
        voiceFingerprint && input ? fingerprinter.compareFingerprints(input, voiceFingerprint, `${id}_${fingerprintTimestamp ?? 'unknown'}`) : NEUTRAL_SCORE;
      return { ...match, confidenceScore };
    });
    return scored.sort((a, b) => b.confidenceScore - a.confidenceScore);
  }

  loadSavedTriggers();
  if (triggers.size() === 0) {
    // Kept even when storage refuses them: they are the store's starting point, not the user's data.
    for (const d of DEFAULT_TRIGGERS) triggers.hold(newTrigger(d.keyword, d.replacement, true, d.category));
    triggers.save();
  }
  const corrections: CorrectionStore = createCorrectionStore({ storage, fingerprinter, now, random, log, error });

  // A dictation's recording is decoded while its transcription runs, when a
  // voice-trained trigger or correction will want its fingerprint afterwards.
  function prepareVoiceMatching(recording: Blob): void {
    const trained = (record: { isActive: boolean; voiceFingerprint?: readonly number[] }) => record.isActive && isVoiceTrained(record);
    if (triggers.all().some(trained) || corrections.operations.getActivePersonalCorrections().some(trained)) {
      fingerprinter.prepare(recording);
    }
  }

  return {
    addTrigger,
    updateTrigger,
    deleteTrigger: triggers.remove,
    getTriggerById: triggers.byId,
    getTriggerByKeyword,
    getAllTriggers: triggers.all,
    getActiveTriggers: triggers.active,
    getAvailableCategories: () => [...TRIGGER_CATEGORIES],
    findMatches,
    processText,
    parseVoiceCommand,
    executeVoiceCommand,
    addVoiceSample: triggers.addVoiceSample,
    removeVoiceSample: triggers.removeVoiceSample,
    generateAudioFingerprint: fingerprinter.generateAudioFingerprint,
    compareFingerprints: fingerprinter.compareFingerprints,
    findAudioMatches,
    prepareVoiceMatching,
    getPerformanceStats: () => ({
      triggers: triggers.counts(),
      personalCorrections: corrections.counts(),
      cache: fingerprinter.cacheSizes(),
    }),
    // Replaces every trigger with the given list (an import's rollback).
    replaceAllTriggers: triggers.replaceAll,
    saveTriggers: triggers.save,
    clearCaches: () => {
      fingerprinter.clear();
      log('🧹 TriggerStore caches cleared');
    },
    cleanupCaches: () => {
      fingerprinter.keepSamplesOnly();
      log('🧹 TriggerStore cache cleanup completed');
    },
    ...corrections.operations,
  };
}

export type TriggerStore = ReturnType<typeof createTriggerStore>;
