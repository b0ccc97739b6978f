// Saving the personal corrections to a file the user picks and loading such
// a file back. Each answer is the message the Corrections tab shows.
import { isFingerprintValue } from '../../lib/audio/fingerprint';
import { errorText } from '../../lib/errors';
import { JSON_FILTERS, type FileAccess } from '../../lib/files';
import { isAudioDataUrl, isIsoDate } from '../../lib/records';
import { counted } from '../../lib/text';
import { DEFAULT_CONFIDENCE_THRESHOLD, type PersonalCorrection } from './types';

export interface CorrectionFileStore {
  getAllPersonalCorrections(): PersonalCorrection[];
  getPersonalCorrectionByCorrectText(text: string): PersonalCorrection | undefined;
  addPersonalCorrectionComplete(record: PersonalCorrection): boolean;
}

export function correctionsFileName(now: number): string {
  return `dorvalint-corrections-with-voice-${new Date(now).toISOString().slice(0, 10)}.json`;
}

export async function exportCorrectionsToFile(store: CorrectionFileStore, files: FileAccess, now: number = Date.now()): Promise<string | null> {
  let path: string | null;
  try {
    path = await files.saveDialog({ title: 'Export Dorvalint Corrections', defaultPath: correctionsFileName(now), filters: JSON_FILTERS });
  } catch (failure) {
    return `❌ Export failed: ${errorText(failure) ?? 'Unknown error'}`;
  }
  if (!path) return null;
  try {
    const corrections = store.getAllPersonalCorrections();
    await files.writeTextFile(path, JSON.stringify(corrections, null, 2));
    const trained = corrections.filter((c) => c.voiceFingerprint?.length).length;
    return `✅ Exported ${counted(corrections.length, 'correction')} (${trained} with voice training)`;
  } catch (failure) {
    return `❌ Export failed: ${errorText(failure) ?? 'Unknown error'}`;
  }
}

const isStringList = (value: unknown) => Array.isArray(value) && value.every((v) => typeof v === 'string');
const isFingerprint = (value: unknown) => Array.isArray(value) && value.every(isFingerprintValue);

// A record read from a file, checked field by field and completed with the
// defaults of a new correction; undefined when it cannot be used.
export function readCorrectionRecord(value: unknown, now: number): PersonalCorrection | undefined {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return undefined;
  const r = value as Record<string, unknown>;
  const optional = (key: string, check: (v: unknown) => boolean) => r[key] === undefined || check(r[key]);
  const ok =
    typeof r.id === 'string' &&
    r.id !== '' &&
    typeof r.correctText === 'string' &&
    r.correctText.trim() !== '' &&
    optional('type', (v) => v === 'correction') &&
    optional('displayText', (v) => typeof v === 'string') &&
    optional('createdAt', (v) => typeof v === 'string' && isIsoDate(v)) &&
    optional('isActive', (v) => typeof v === 'boolean') &&
    optional('category', (v) => typeof v === 'string') &&
    optional('voiceSamples', (v) => Array.isArray(v) && v.every(isAudioDataUrl)) &&
    optional('usageCount', (v) => typeof v === 'number' && v >= 0) &&
    optional('confidenceThreshold', (v) => typeof v === 'number' && v >= 0 && v <= 1) &&
    optional('alternativeSpellings', isStringList) &&
    optional('voiceFingerprint', isFingerprint) &&
    optional('fingerprintTimestamp', (v) => typeof v === 'number');
  if (!ok) return undefined;
  const record: PersonalCorrection = {
    id: r.id as string,
    type: 'correction',
    correctText: (r.correctText as string).trim(),
    ...(r.displayText !== undefined ? { displayText: (r.displayText as string).trim() } : {}),
    createdAt: (r.createdAt as string | undefined) ?? new Date(now).toISOString(),
    isActive: (r.isActive as boolean | undefined) ?? true,
    category: (r.category as string | undefined) ?? 'names',
    voiceSamples: (r.voiceSamples as string[] | undefined) ?? [],
    usageCount: (r.usageCount as number | undefined) ?? 0,
    confidenceThreshold: (r.confidenceThreshold as number | undefined) || DEFAULT_CONFIDENCE_THRESHOLD,
    alternativeSpellings: (r.alternativeSpellings as string[] | undefined) ?? [],
  };
  if (r.voiceFingerprint !== undefined) record.voiceFingerprint = r.voiceFingerprint as number[];
  if (r.fingerprintTimestamp !== undefined) record.fingerprintTimestamp = r.fingerprintTimestamp as number;
  return record;
}

const labelOf = (value: unknown) =>
  value && typeof value === 'object' && typeof (value as { correctText?: unknown }).correctText === 'string'
    ? (value as { correctText: string }).correctText
    : 'unknown';

export function importCorrectionsText(store: CorrectionFileStore, text: string, options: { replaceExisting?: boolean; now?: number } = {}): string {
  const now = options.now ?? Date.now();
  let records: unknown[];
  try {
    const data: unknown = JSON.parse(text);
    if (Array.isArray(data)) records = data;
    else if (data && typeof data === 'object' && Array.isArray((data as { personalCorrections?: unknown }).personalCorrections)) {
      records = (data as { personalCorrections: unknown[] }).personalCorrections;
    } else throw new Error('Invalid file format: Expected array of corrections or structured export');
  } catch (failure) {
    return `❌ Import failed: ${errorText(failure) ?? 'Invalid file format'}`;
  }
  if (records.length === 0) return '❌ Import failed: The file holds no corrections';
  let stored = 0;
  const errors: string[] = [];
  for (const value of records) {
    const label = labelOf(value);
    try {
      const record = readCorrectionRecord(value, now);
      if (!record) {
        errors.push(`Failed to import "${label}"`);
        continue;
      }
      if (!options.replaceExisting && store.getPersonalCorrectionByCorrectText(record.correctText)) {
        errors.push(`Skipped "${record.correctText}": a correction with this text already exists`);
        continue;
      }
      if (store.addPersonalCorrectionComplete(record)) stored++;
      else errors.push(`Failed to import "${label}"`);
    } catch (failure) {
      errors.push(`Failed to import "${label}": ${errorText(failure) ?? 'Unknown error'}`);
    }
  }
  return stored > 0 ? `✅ Imported ${counted(stored, 'correction')} with voice training data` : `❌ Import failed: ${errors.join(', ')}`;
}

// Null when the user picked no file.
export async function importCorrectionsFromFile(
  store: CorrectionFileStore,
  files: FileAccess,
  options: { replaceExisting?: boolean; now?: number } = {},
): Promise<string | null> {
  let path: string | null;
  try {
    path = await files.openDialog({ title: 'Import Dorvalint Corrections', multiple: false, filters: [{ name: 'JSON Files', extensions: ['json'] }] });
  } catch (failure) {
    return `❌ Import failed: ${errorText(failure) ?? 'Unknown error'}`;
  }
  if (!path) return null;
  try {
    return importCorrectionsText(store, await files.readTextFile(path), options);
  } catch (failure) {
    return `❌ Import failed: ${errorText(failure) ?? 'Invalid file format'}`;
  }
}
