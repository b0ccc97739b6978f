// The trigger export file: building it, naming it and checking one read back.
import { isFingerprintValue } from '../../../lib/audio/fingerprint';
import { unpastableReason } from '../../../lib/pasted-text';
import { isAudioDataUrl, isIsoDate } from '../../../lib/records';
import { REPLACEMENT_FIELD, type Trigger } from '../types';

export const EXPORT_VERSION = '1.0.0';
export const SUPPORTED_VERSIONS: readonly string[] = ['1.0.0'];

export interface TriggerExportFile {
  version: string;
  exportTimestamp: string;
  triggers: Partial<Trigger>[];
  metadata: {
    totalTriggers: number;
    triggersWithVoiceData: number;
    triggersWithFingerprints: number;
    exportOptions: { includeVoiceData: boolean; includeFingerprints: boolean };
  };
}

export function withoutVoiceData(trigger: Partial<Trigger>): Partial<Trigger> {
  const { voiceSamples: _s, voiceFingerprint: _f, fingerprintTimestamp: _t, ...rest } = trigger;
  return rest;
}

export function exportTriggers(triggers: readonly Trigger[], options: { includeVoiceData?: boolean } = {}, now: number = Date.now()): TriggerExportFile {
  const includeVoiceData = options.includeVoiceData ?? true;
  return {
    version: EXPORT_VERSION,
    exportTimestamp: new Date(now).toISOString(),
    triggers: triggers.map((t) => (includeVoiceData ? { ...t } : withoutVoiceData(t))),
    metadata: {
      totalTriggers: triggers.length,
      triggersWithVoiceData: triggers.filter((t) => (t.voiceSamples?.length ?? 0) > 0).length,
      triggersWithFingerprints: triggers.filter((t) => (t.voiceFingerprint?.length ?? 0) > 0).length,
      exportOptions: { includeVoiceData, includeFingerprints: includeVoiceData },
    },
  };
}

const two = (n: number) => String(n).padStart(2, '0');

// The date in UTC, the time of day in local time.
export function generateExportFilename(now: number = Date.now()): string {
  const d = new Date(now);
  const date = `${d.getUTCFullYear()}-${two(d.getUTCMonth() + 1)}-${two(d.getUTCDate())}`;
  const time = `${two(d.getHours())}-${two(d.getMinutes())}-${two(d.getSeconds())}`;
  return `dorvalint-triggers-${date}-${time}.json`;
}

const isObject = (value: unknown): value is Record<string, unknown> => typeof value === 'object' && value !== null;
const isNonEmptyText = (value: unknown) => typeof value === 'string' && value.trim() !== '';

function triggerErrors(trigger: unknown, position: number): string[] {
  const errors: string[] = [];
  const add = (text: string) => errors.push(`Trigger ${position}: ${text}`);
  const t = isObject(trigger) ? trigger : {};
  if (!isNonEmptyText(t.id)) add('Missing or invalid id field');
  if (!isNonEmptyText(t.keyword)) add('Missing or invalid keyword field');
  if (typeof t.replacement !== 'string') add('Missing or invalid replacement field');
  else {
    const unpastable = unpastableReason(t.replacement, REPLACEMENT_FIELD);
    if (unpastable) add(unpastable);
  }
  if (!isNonEmptyText(t.createdAt)) add('Missing or invalid createdAt field');
  else if (!isIsoDate(t.createdAt as string)) add('Invalid createdAt date format');
  if (typeof t.isActive !== 'boolean') add('Missing or invalid isActive field');
  if ('voiceSamples' in t) {
    if (!Array.isArray(t.voiceSamples)) add('Invalid voiceSamples - must be an array');
    else
      t.voiceSamples.forEach((sample, k) => {
        if (typeof sample !== 'string') add(`Voice sample ${k + 1} must be a string (base64)`);
        else if (!isAudioDataUrl(sample)) add(`Voice sample ${k + 1} must be recorded audio (a data:audio/... base64 URL)`);
      });
  }
  if ('voiceFingerprint' in t) {
    if (!Array.isArray(t.voiceFingerprint)) add('Invalid voiceFingerprint - must be an array');
    else
      t.voiceFingerprint.forEach((value, k) => {
        if (typeof value !== 'number') add(`Fingerprint value ${k + 1} must be a number`);
        else if (!isFingerprintValue(value)) add(`Fingerprint value ${k + 1} must be from 0 to 255`);
      });
  }
  if ('fingerprintTimestamp' in t && typeof t.fingerprintTimestamp !== 'number') {
    add('Invalid fingerprintTimestamp - must be a number');
  }
  return errors;
}

export function validateImportData(data: unknown): { valid: boolean; errors: string[] } {
  if (!isObject(data)) return { valid: false, errors: ['Import data must be a valid JSON object'] };
  const errors: string[] = [];
  if (typeof data.version !== 'string') errors.push('Missing or invalid version field');
  else if (!SUPPORTED_VERSIONS.includes(data.version)) {
    errors.push(`Unsupported version: ${data.version}. Supported versions: ${SUPPORTED_VERSIONS.join(', ')}`);
  }
  if (typeof data.exportTimestamp !== 'string') errors.push('Missing or invalid exportTimestamp field');
  else if (!isIsoDate(data.exportTimestamp)) errors.push('Invalid exportTimestamp format');
  if (!Array.isArray(data.triggers)) errors.push('Missing or invalid triggers array');
  else data.triggers.forEach((trigger, i) => errors.push(...triggerErrors(trigger, i + 1)));
  if (data.metadata !== undefined && data.metadata !== null) {
    if (!isObject(data.metadata)) errors.push('Invalid metadata field - must be an object');
    else {
      const { totalTriggers, triggersWithVoiceData } = data.metadata;
      if (totalTriggers !== undefined && typeof totalTriggers !== 'number') errors.push('Invalid metadata.totalTriggers - must be a number');
      if (triggersWithVoiceData !== undefined && typeof triggersWithVoiceData !== 'number') {
        errors.push('Invalid metadata.triggersWithVoiceData - must be a number');
      }
    }
  }
  return { valid: errors.length === 0, errors };
}

const keywordOf = (t: Pick<Trigger, 'keyword'>) => t.keyword.toLowerCase().trim();

export interface MergePlan {
  // Without voice fields when voice data is not included.
  triggersToAdd: Trigger[];
  // `existing` is the stored trigger, or the earlier record of the same
  // keyword in the file (then `withinFile` is true).
  conflictingTriggers: { imported: Trigger; existing: Trigger; withinFile: boolean }[];
}

export function processImportedTriggers(imported: readonly Trigger[], current: readonly Trigger[], options: { includeVoiceData?: boolean } = {}): MergePlan {
  const includeVoiceData = options.includeVoiceData ?? true;
  const stored = new Map(current.map((t) => [keywordOf(t), t]));
  const inFile = new Map<string, Trigger>();
  const plan: MergePlan = { triggersToAdd: [], conflictingTriggers: [] };
  for (const trigger of imported) {
    const key = keywordOf(trigger);
    const earlier = inFile.get(key);
    const existing = stored.get(key);
    if (earlier) plan.conflictingTriggers.push({ imported: trigger, existing: earlier, withinFile: true });
    else if (existing) plan.conflictingTriggers.push({ imported: trigger, existing, withinFile: false });
    else plan.triggersToAdd.push((includeVoiceData ? { ...trigger } : withoutVoiceData(trigger)) as Trigger);
    if (!earlier) inFile.set(key, trigger);
  }
  return plan;
}
