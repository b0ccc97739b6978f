// A list of records the user keeps and trains by voice (the triggers, the
// personal corrections): held by a key made from each record's text, in the
// order they were stored, written as a whole after each change and put back
// as it was when the write fails. A record has an id, an on/off flag and
// voice samples, with the fingerprint of its latest sample.
import type { AudioFingerprint } from './audio/fingerprint';
import type { Fingerprinter } from './audio/fingerprinter';
import { recordingToDataUrl } from './records';
import { changeAndSave } from './saved-map';
import { perKeySerial } from './serial';

export interface ListRecord {
  id: string;
  isActive: boolean;
  voiceSamples: string[];
  voiceFingerprint?: AudioFingerprint;
  fingerprintTimestamp?: number;
}

export const isVoiceTrained = (record: { voiceFingerprint?: readonly number[] }) => !!record.voiceFingerprint?.length;

// How many records there are, how many are on, and how many are trained by voice.
export function listCounts(records: readonly ListRecord[]) {
  return {
    total: records.length,
    active: records.filter((r) => r.isActive).length,
    withVoiceFingerprints: records.filter(isVoiceTrained).length,
  };
}

export interface RecordText<R> {
  // The record's text: a trigger's keyword, a correction's spelling.
  of(record: Partial<R>): string | undefined;
  // The record with another text, its fields in the same order.
  with(record: R, text: string): R;
  // A text as it is stored; blank when it is not usable.
  clean(text: string): string;
}

export interface RecordListDeps<R extends ListRecord> {
  // The key a record is held under.
  keyOf(record: R): string;
  text: RecordText<R>;
  // The record with its fields in the stored order.
  ordered(record: R): R;
  // Writes the whole list; false when it could not be written.
  write(records: R[]): boolean;
  fingerprinter: Pick<Fingerprinter, 'generateAudioFingerprint'>;
  now: () => number;
  voiceSampleTexts: {
    // How a record is named in the log, e.g. `trigger "email"`.
    name(record: R): string;
    deleted: string;
    notSaved: string;
  };
  log: (...args: unknown[]) => void;
  error: (...args: unknown[]) => void;
}

export function createRecordList<R extends ListRecord>(deps: RecordListDeps<R>) {
  const { keyOf, text, ordered, fingerprinter, now, log, error } = deps;
  const records = new Map<string, R>();
  const save = () => deps.write([...records.values()]);
  const changed = (change: () => void) => changeAndSave(records, change, save);

  const all = () => [...records.values()];
  const byId = (id: string) => all().find((r) => r.id === id);

  // Holds the record under its key; a renamed one goes to the end.
  function put(record: R, previousKey: string): void {
    const key = keyOf(record);
    if (key !== previousKey) {
      records.delete(previousKey);
      records.delete(key);
    }
    records.set(key, record);
  }

  // False when no record has the id, the new text is blank or the list could
  // not be written (the record then stays as it was).
  function update(id: string, changes: Partial<R>): boolean {
    const current = byId(id);
    if (!current) return false;
    const currentText = text.of(current)!;
    let updated = ordered(text.with({ ...current, ...changes }, currentText));
    const asked = text.of(changes);
    if (asked !== undefined && asked !== currentText) {
      const cleaned = text.clean(asked);
      if (!cleaned) return false;
      updated = text.with(updated, cleaned);
    }
    return changed(() => put(updated, keyOf(current)));
  }

  function remove(id: string): boolean {
    const current = byId(id);
    if (!current) return false;
    return changed(() => records.delete(keyOf(current)));
  }

  // One sample at a time per record; the record is read again after the
  // waits, so an edit made meanwhile is kept and the sample lands on it.
  const oneAtATime = perKeySerial();
  function addVoiceSample(id: string, recording: Blob): Promise<boolean> {
    const texts = deps.voiceSampleTexts;
    return oneAtATime(id, async () => {
      const record = byId(id);
      if (!record) return false;
      try {
        const sample = await recordingToDataUrl(recording);
        const number = record.voiceSamples.length + 1;
        const voiceFingerprint = await fingerprinter.generateAudioFingerprint(recording, `${id}_sample_${number}`);
        const current = byId(id);
        if (!current) throw new Error(texts.deleted);
        const updated = ordered({ ...current, voiceSamples: [...current.voiceSamples, sample], voiceFingerprint, fingerprintTimestamp: now() });
        if (!changed(() => put(updated, keyOf(current)))) throw new Error(texts.notSaved);
        log(`✅ Added voice sample for ${texts.name(updated)}`);
        return true;
      } catch (failure) {
        error(`❌ Failed to add voice sample for ${texts.name(record)}:`, failure);
        return false;
      }
    });
  }

  function removeVoiceSample(id: string, index: number): boolean {
    const record = byId(id);
    if (!record?.voiceSamples || index < 0 || index >= record.voiceSamples.length) return false;
    const updated = { ...record, voiceSamples: record.voiceSamples.filter((_, i) => i !== index) };
    return changed(() => put(updated, keyOf(record)));
  }

  return {
    all,
    active: () => all().filter((r) => r.isActive),
    byId,
    get: (key: string) => records.get(key),
    keys: () => [...records.keys()],
    size: () => records.size,
    // Stored and written; false (and not kept) when the write failed.
    add: (record: R) => changed(() => records.set(keyOf(record), record)),
    update,
    remove,
    addVoiceSample,
    removeVoiceSample,
    // Held without a write: what was loaded, or what the next write takes along.
    hold(record: R): void {
      records.set(keyOf(record), record);
    },
    // Every record replaced by the given ones, then written.
    replaceAll(list: readonly R[]): boolean {
      records.clear();
      for (const record of list) records.set(keyOf(record), record);
      return save();
    },
    save,
    counts: () => listCounts(all()),
  };
}

export type RecordList<R extends ListRecord> = ReturnType<typeof createRecordList<R>>;
