// The page's one store of text triggers: spoken phrases that expand into
// stored texts, the voice commands that manage them, and their voice samples.
// Its second half, the personal corrections, lives in ../corrections.
import { NEUTRAL_SCORE } from '../../lib/audio/fingerprint';
import type { Fingerprinter } from '../../lib/audio/fingerprinter';
import { makeId, recordingToDataUrl } from '../../lib/records';
import { changeAndSave } from '../../lib/saved-map';
import { perKeySerial } from '../../lib/serial';
import type { KeyValueStorage } from '../../lib/storage';
import { replaceSpans } from '../../lib/text';
import { createCorrectionStore, type CorrectionStore } from '../corrections';
import { DEFAULT_TRIGGERS, migratedCategory } from './default-triggers';
import { findPhrases } from './phrases';
import { orderedTrigger, TRIGGER_CATEGORIES, type ScoredTriggerMatch, type Trigger, type TriggerMatch } from './types';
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
  const triggers = new Map<string, Trigger>();
  let triggerIdCounter = 0;

  function saveTriggers(): boolean {
    try {
      storage.setItem(TRIGGERS_STORAGE_KEY, JSON.stringify([...triggers.values()]));
      return true;
    } catch (failure) {
      error('Failed to save triggers:', failure);
      return false;
    }
  }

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
      triggers.set(record.keyword, record);
    }
    saveTriggers();
    log(`📂 Loaded ${triggers.size} saved triggers (with category migration)`);
  }

  const changed = (change: () => void) => changeAndSave(triggers, change, saveTriggers);

  function newTrigger(keyword: string, replacement: string, isActive: boolean, category: string): Trigger {
    const key = normalise(keyword);
    if (!key) throw new Error('A trigger needs a keyword');
    triggerIdCounter++;
    const id = makeId('trigger', now(), triggerIdCounter, random);
    return { id, keyword: key, replacement, createdAt: new Date(now()).toISOString(), isActive, category, voiceSamples: [] };
  }

  // Throws when the list could not be saved; the trigger is then not kept.
  function addTrigger(keyword: string, replacement: string, isActive = true, category = 'general'): string {
    const record = newTrigger(keyword, replacement, isActive, category);
    if (!changed(() => triggers.set(record.keyword, record))) throw new Error('The trigger list could not be saved');
    return record.id;
  }

  const getTriggerById = (id: string) => [...triggers.values()].find((t) => t.id === id);
  const getTriggerByKeyword = (keyword: string) => triggers.get(normalise(keyword));
  const getAllTriggers = () => [...triggers.values()];
  const getActiveTriggers = () => getAllTriggers().filter((t) => t.isActive);

  // Stores the record under its keyword; a renamed one goes to the end.
  function put(record: Trigger, previousKeyword: string): void {
    if (record.keyword !== previousKeyword) {
      triggers.delete(previousKeyword);
      triggers.delete(record.keyword);
    }
    triggers.set(record.keyword, record);
  }

  // False when no trigger has the id, the new keyword is blank or the list
  // could not be saved (the trigger then stays as it was).
  function updateTrigger(id: string, changes: Partial<Trigger>): boolean {
    const current = getTriggerById(id);
    if (!current) return false;
    const updated = orderedTrigger({ ...current, ...changes, keyword: current.keyword });
    if (changes.keyword !== undefined && changes.keyword !== current.keyword) {
      updated.keyword = normalise(changes.keyword);
      if (!updated.keyword) return false;
    }
    return changed(() => put(updated, current.keyword));
  }

  function deleteTrigger(id: string): boolean {
    const current = getTriggerById(id);
    if (!current) return false;
    return changed(() => triggers.delete(current.keyword));
  }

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
    const saved = (reply: string, ok: boolean) => (ok ? reply : `Failed to save trigger "${command.keyword}".`);
    switch (command.action) {
      case 'add': {
        if (!command.keyword || !command.replacement) return 'Invalid add command format.';
        const existing = getTriggerByKeyword(command.keyword);
        if (existing) {
          return saved(`Updated trigger "${command.keyword}" with new replacement.`, updateTrigger(existing.id, { replacement: command.replacement }));
        }
        const record = newTrigger(command.keyword, command.replacement, true, 'general');
        return saved(
          `Added trigger "${command.keyword}".`,
          changed(() => triggers.set(record.keyword, record)),
        );
      }
      case 'delete': {
        if (!command.keyword) return 'Invalid delete command format.';
        const existing = getTriggerByKeyword(command.keyword);
        if (!existing) return `Trigger "${command.keyword}" not found.`;
        return saved(`Deleted trigger "${command.keyword}".`, deleteTrigger(existing.id));
      }
      case 'list': {
        if (triggers.size === 0) return 'No triggers configured.';
        return `Active triggers: ${[...triggers.keys()].join(', ')}`;
      }
      case 'enable':
      case 'disable': {
        if (!command.keyword) return `Invalid ${command.action} command format.`;
        const existing = getTriggerByKeyword(command.keyword);
        if (!existing) return `Trigger "${command.keyword}" not found.`;
        const enable = command.action === 'enable';
        return saved(`${enable ? 'Enabled' : 'Disabled'} trigger "${command.keyword}".`, updateTrigger(existing.id, { isActive: enable }));
      }
      default:
        return 'Unknown command action.';
    }
  }

  function executeVoiceCommand(text: string): string {
    const command = parseVoiceCommand(text);
    return command ? runCommand(command) : `Command not recognized: "${text}"`;
  }

  // One sample at a time per trigger; the trigger is read again after the
  // waits, so an edit made meanwhile is kept and the sample lands on it.
  const oneAtATime = perKeySerial();
  function addVoiceSample(id: string, recording: Blob): Promise<boolean> {
    return oneAtATime(id, async () => {
      const trigger = getTriggerById(id);
      if (!trigger) return false;
      try {
        const sample = await recordingToDataUrl(recording);
        const number = trigger.voiceSamples.length + 1;
        const fingerprint = await fingerprinter.generateAudioFingerprint(recording, `${id}_sample_${number}`);
        const current = getTriggerById(id);
        if (!current) throw new Error('the trigger was deleted meanwhile');
        const updated = orderedTrigger({
          ...current,
          voiceSamples: [...current.voiceSamples, sample],
          voiceFingerprint: fingerprint,
          fingerprintTimestamp: now(),
        });
        if (!changed(() => put(updated, current.keyword))) throw new Error('the trigger list could not be saved');
        log(`✅ Added voice sample for trigger "${updated.keyword}"`);
        return true;
      } catch (failure) {
        error(`❌ Failed to add voice sample for trigger "${trigger.keyword}":`, failure);
        return false;
      }
    });
  }

  function removeVoiceSample(id: string, index: number): boolean {
    const trigger = getTriggerById(id);
    if (!trigger?.voiceSamples || index < 0 || index >= trigger.voiceSamples.length) return false;
    const updated = { ...trigger, voiceSamples: trigger.voiceSamples.filter((_, i) => i !== index) };
    return changed(() => put(updated, trigger.keyword));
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

  // Replaces every trigger with the given list (an import's rollback).
  function replaceAllTriggers(list: readonly Trigger[]): boolean {
    triggers.clear();
    for (const record of list) triggers.set(record.keyword, record);
    return saveTriggers();
  }

  loadSavedTriggers();
  if (triggers.size === 0) {
    // Kept even when storage refuses them: they are the store's starting point, not the user's data.
    for (const d of DEFAULT_TRIGGERS) {
      const record = newTrigger(d.keyword, d.replacement, true, d.category);
      triggers.set(record.keyword, record);
    }
    saveTriggers();
  }
  const corrections: CorrectionStore = createCorrectionStore({ storage, fingerprinter, now, random, log, error });

  // A dictation's recording is decoded while its transcription runs, when a
  // voice-trained trigger or correction will want its fingerprint afterwards.
  function prepareVoiceMatching(recording: Blob): void {
    const trained = (record: { isActive: boolean; voiceFingerprint?: readonly number[] }) => record.isActive && !!record.voiceFingerprint?.length;
    if (getAllTriggers().some(trained) || corrections.operations.getActivePersonalCorrections().some(trained)) {
      fingerprinter.prepare(recording);
    }
  }

  function getPerformanceStats() {
    const all = getAllTriggers();
    return {
      triggers: {
        total: all.length,
        active: all.filter((t) => t.isActive).length,
        withVoiceFingerprints: all.filter((t) => t.voiceFingerprint?.length).length,
      },
      personalCorrections: corrections.counts(),
      cache: fingerprinter.cacheSizes(),
    };
  }

  return {
    addTrigger,
    updateTrigger,
    deleteTrigger,
    getTriggerById,
    getTriggerByKeyword,
    getAllTriggers,
    getActiveTriggers,
    getAvailableCategories: () => [...TRIGGER_CATEGORIES],
    findMatches,
    processText,
    parseVoiceCommand,
    executeVoiceCommand,
    addVoiceSample,
    removeVoiceSample,
    generateAudioFingerprint: fingerprinter.generateAudioFingerprint,
    compareFingerprints: fingerprinter.compareFingerprints,
    findAudioMatches,
    prepareVoiceMatching,
    getPerformanceStats,
    replaceAllTriggers,
    saveTriggers,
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
