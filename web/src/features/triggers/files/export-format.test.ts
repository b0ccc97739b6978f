import { afterEach, describe, expect, it } from 'vitest';
import { exportTriggers, generateExportFilename, processImportedTriggers, validateImportData } from './export-format';
import type { Trigger } from '../types';

const trigger = (keyword: string, extra: Partial<Trigger> = {}): Trigger => ({
  id: `trigger-1-1-${keyword}`,
  keyword,
  replacement: `${keyword}!`,
  createdAt: '2026-01-01T00:00:00.000Z',
  isActive: true,
  category: 'general',
  voiceSamples: [],
  ...extra,
});
const voiced = (keyword: string) => trigger(keyword, { voiceSamples: ['data:audio/webm;base64,AAAA'], voiceFingerprint: [1, 2, 3], fingerprintTimestamp: 5 });
const file = (triggers: unknown[], extra: Record<string, unknown> = {}) => ({
  version: '1.0.0',
  exportTimestamp: '2026-01-01T10:00:00.000Z',
  triggers,
  ...extra,
});

describe('exportTriggers', () => {
  it.each([true, false])('counts voice data before removing it (includeVoiceData %s)', (includeVoiceData) => {
    const data = exportTriggers([trigger('a'), voiced('b'), trigger('c')], { includeVoiceData }, Date.UTC(2026, 4, 6));
    expect(data.metadata).toEqual({
      totalTriggers: 3,
      triggersWithVoiceData: 1,
      triggersWithFingerprints: 1,
      exportOptions: { includeVoiceData, includeFingerprints: includeVoiceData },
    });
    expect(Object.keys(data)).toEqual(['version', 'exportTimestamp', 'triggers', 'metadata']);
    expect(data.exportTimestamp).toBe('2026-05-06T00:00:00.000Z');
    expect(Object.keys(data.triggers[1])).toEqual(
      includeVoiceData
        ? ['id', 'keyword', 'replacement', 'createdAt', 'isActive', 'category', 'voiceSamples', 'voiceFingerprint', 'fingerprintTimestamp']
        : ['id', 'keyword', 'replacement', 'createdAt', 'isActive', 'category'],
    );
  });
});

describe('generateExportFilename', () => {
  const original = process.env.TZ;
  afterEach(() => {
    process.env.TZ = original;
  });

  it('takes the date in UTC and the time of day in local time', () => {
    process.env.TZ = 'Etc/GMT-2'; // two hours ahead of UTC
    const halfPastMidnightLocal = Date.UTC(2025, 11, 31, 22, 30, 0);
    expect(generateExportFilename(halfPastMidnightLocal)).toBe('dorvalint-triggers-2025-12-31-00-30-00.json');
  });
});

describe('validateImportData', () => {
  it.each([
    [null, ['Import data must be a valid JSON object']],
    ['text', ['Import data must be a valid JSON object']],
    [[], ['Missing or invalid version field', 'Missing or invalid exportTimestamp field', 'Missing or invalid triggers array']],
    [file([], { version: '2.0.0' }), ['Unsupported version: 2.0.0. Supported versions: 1.0.0']],
    [file([], { exportTimestamp: 'yesterday' }), ['Invalid exportTimestamp format']],
    [file([], { exportTimestamp: '2026-02-03' }), []],
    [file([], { metadata: 'x' }), ['Invalid metadata field - must be an object']],
    [
      file([], { metadata: { totalTriggers: '3', triggersWithVoiceData: null } }),
      ['Invalid metadata.totalTriggers - must be a number', 'Invalid metadata.triggersWithVoiceData - must be a number'],
    ],
    [file([], { metadata: null }), []],
    [file([trigger('a', { replacement: '' })]), []],
  ])('%j', (data, errors) => {
    expect(validateImportData(data)).toEqual({ valid: errors.length === 0, errors });
  });

  it('lists every problem of every trigger, in field order', () => {
    const { isActive: _drop, ...third } = trigger('c', { voiceSamples: ['data:audio/webm;base64,AA==', 7 as unknown as string] });
    const data = file([
      trigger('a'),
      { id: '', keyword: '  ', createdAt: 'soon', isActive: 'yes', voiceFingerprint: [1, 'x'], fingerprintTimestamp: '1' },
      third,
      trigger('d', { voiceSamples: ['data:text/html;base64,PHNjcmlwdD4=', 'javascript:alert(1)'] }),
      trigger('e', { voiceSamples: 'x' as unknown as string[], voiceFingerprint: 'y' as unknown as number[] }),
      trigger('f', { voiceFingerprint: [0, 255, 1e308, -1, 256, 12.5] }),
    ]);
    expect(validateImportData(data).errors).toEqual([
      'Trigger 2: Missing or invalid id field',
      'Trigger 2: Missing or invalid keyword field',
      'Trigger 2: Missing or invalid replacement field',
      'Trigger 2: Invalid createdAt date format',
      'Trigger 2: Missing or invalid isActive field',
      'Trigger 2: Fingerprint value 2 must be a number',
      'Trigger 2: Invalid fingerprintTimestamp - must be a number',
      'Trigger 3: Missing or invalid isActive field',
      'Trigger 3: Voice sample 2 must be a string (base64)',
      'Trigger 4: Voice sample 1 must be recorded audio (a data:audio/... base64 URL)',
      'Trigger 4: Voice sample 2 must be recorded audio (a data:audio/... base64 URL)',
      'Trigger 5: Invalid voiceSamples - must be an array',
      'Trigger 5: Invalid voiceFingerprint - must be an array',
      'Trigger 6: Fingerprint value 3 must be from 0 to 255',
      'Trigger 6: Fingerprint value 4 must be from 0 to 255',
      'Trigger 6: Fingerprint value 5 must be from 0 to 255',
    ]);
  });
});

describe('processImportedTriggers', () => {
  it('finds conflicts by trimmed, lower-cased keyword, also inside the file', () => {
    const plan = processImportedTriggers([trigger(' Email '), voiced('home'), trigger('HOME'), trigger('work')], [trigger('email')], {
      includeVoiceData: false,
    });
    expect(plan.conflictingTriggers.map((c) => [c.imported.keyword, c.existing.keyword, c.withinFile])).toEqual([
      [' Email ', 'email', false],
      ['HOME', 'home', true],
    ]);
    expect(plan.triggersToAdd.map((t) => t.keyword)).toEqual(['home', 'work']);
    expect(plan.triggersToAdd[0].voiceSamples).toBeUndefined();
  });
});
