import { describe, expect, it } from 'vitest';
import { fakeFiles } from '../../lib/testing/fake-files';
import { correctionStoreFixture as storeFixture } from './testing/correction-store-fixture';
import type { PersonalCorrection } from './types';
import { correctionsFileName, exportCorrectionsToFile, importCorrectionsFromFile, importCorrectionsText } from './corrections-file';

const SAMPLE = 'data:audio/webm;base64,GkXfow==';
const record = (correctText: string, extra: Record<string, unknown> = {}): PersonalCorrection =>
  ({
    id: `correction-1-1-${correctText}`,
    type: 'correction',
    correctText,
    createdAt: '2026-01-01T00:00:00.000Z',
    isActive: true,
    category: 'names',
    voiceSamples: [SAMPLE],
    usageCount: 3,
    confidenceThreshold: 0.7,
    alternativeSpellings: [],
    voiceFingerprint: [1, 2, 3],
    fingerprintTimestamp: 9,
    ...extra,
  }) as PersonalCorrection;

describe('corrections export', () => {
  it('writes every record with two-space indentation to the picked path', async () => {
    const { store } = storeFixture();
    store.addPersonalCorrectionComplete(record('Ann'));
    store.addPersonalCorrection('Bob');
    const files = fakeFiles();
    files.willAnswer('/c.json');
    expect(await exportCorrectionsToFile(store, files.access, Date.UTC(2026, 2, 4))).toBe('✅ Exported 2 corrections (1 with voice training)');
    expect(files.dialogs[0].options).toMatchObject({ defaultPath: 'dorvalint-corrections-with-voice-2026-03-04.json' });
    expect(JSON.parse(files.files.get('/c.json')!)).toEqual(store.getAllPersonalCorrections());
    expect(files.files.get('/c.json')!.split('\n')[1]).toBe('  {');
    files.willAnswer(null);
    expect(await exportCorrectionsToFile(store, files.access)).toBeNull();
    files.willAnswer('/d.json');
    files.failWritesWith('read-only');
    expect(await exportCorrectionsToFile(store, files.access)).toBe('❌ Export failed: read-only');
    expect(correctionsFileName(Date.UTC(2026, 11, 31, 23))).toBe('dorvalint-corrections-with-voice-2026-12-31.json');
  });

  it('says "1 correction" for a single one', async () => {
    const { store } = storeFixture();
    store.addPersonalCorrectionComplete(record('Ann'));
    const files = fakeFiles();
    files.willAnswer('/c.json');
    expect(await exportCorrectionsToFile(store, files.access)).toBe('✅ Exported 1 correction (1 with voice training)');
  });
});

describe('corrections import', () => {
  it.each([
    ['an array', JSON.stringify([record('Ann'), record('Bob')]), '✅ Imported 2 corrections with voice training data'],
    ['a structured export', JSON.stringify({ personalCorrections: [record('Ann')] }), '✅ Imported 1 correction with voice training data'],
    ['an empty list', '[]', '❌ Import failed: The file holds no corrections'],
    ['an empty structured export', JSON.stringify({ personalCorrections: [] }), '❌ Import failed: The file holds no corrections'],
    ['something else', JSON.stringify({ corrections: [] }), '❌ Import failed: Invalid file format: Expected array of corrections or structured export'],
    // The parser's own message follows; its wording depends on the engine.
    ['broken JSON', '[{', /^❌ Import failed: \S.*JSON/],
    [
      'records of the wrong types',
      JSON.stringify([
        record('Ann', { voiceSamples: ['data:text/html;base64,PHNjcmlwdD4='] }),
        record('Bob', { usageCount: 'many' }),
        record('Cy', { voiceFingerprint: ['x'] }),
        record('Di', { voiceFingerprint: new Array(48).fill(1e308) }),
        { correctText: 'No id' },
        42,
      ]),
      '❌ Import failed: Failed to import "Ann", Failed to import "Bob", Failed to import "Cy", Failed to import "Di", Failed to import "No id", Failed to import "unknown"',
    ],
  ])('takes %s', (_name, text, message: string | RegExp) => {
    const { store } = storeFixture();
    if (typeof message === 'string') expect(importCorrectionsText(store, text)).toBe(message);
    else expect(importCorrectionsText(store, text)).toMatch(message);
  });

  it('keeps the records whole and fills what a record leaves out', () => {
    const { store } = storeFixture();
    importCorrectionsText(store, JSON.stringify([record('Ann'), { id: 'c2', correctText: ' Bob ' }]), { now: Date.UTC(2026, 0, 1) });
    expect(store.getPersonalCorrectionByCorrectText('ann')).toEqual(record('Ann'));
    expect(store.getPersonalCorrectionByCorrectText('bob')).toEqual({
      id: 'c2',
      type: 'correction',
      correctText: 'Bob',
      createdAt: '2026-01-01T00:00:00.000Z',
      isActive: true,
      category: 'names',
      voiceSamples: [],
      usageCount: 0,
      confidenceThreshold: 0.6,
      alternativeSpellings: [],
    });
  });

  it('never overwrites an existing correction unless asked', () => {
    const { store } = storeFixture();
    store.addPersonalCorrection('Ann');
    const mine = store.getPersonalCorrectionByCorrectText('ann')!;
    expect(importCorrectionsText(store, JSON.stringify([record('ANN'), record('Bob')]))).toBe('✅ Imported 1 correction with voice training data');
    expect(store.getPersonalCorrectionByCorrectText('ann')).toEqual(mine);
    expect(importCorrectionsText(store, JSON.stringify([record('ANN')]))).toBe('❌ Import failed: Skipped "ANN": a correction with this text already exists');
    expect(importCorrectionsText(store, JSON.stringify([record('ANN')]), { replaceExisting: true })).toBe('✅ Imported 1 correction with voice training data');
    expect(store.getPersonalCorrectionByCorrectText('ann')!.id).toBe('correction-1-1-ANN');
  });

  it('gives a new id to an imported record whose id a renamed correction holds', () => {
    const { store } = storeFixture();
    store.addPersonalCorrectionComplete(record('Siobhan'));
    const exported = JSON.stringify(store.getAllPersonalCorrections());
    store.updatePersonalCorrection('correction-1-1-Siobhan', { correctText: 'Siobhán' });
    expect(importCorrectionsText(store, exported)).toBe('✅ Imported 1 correction with voice training data');
    const ids = store.getAllPersonalCorrections().map((c) => c.id);
    expect(new Set(ids).size).toBe(2);
    store.deletePersonalCorrection('correction-1-1-Siobhan');
    expect(store.getAllPersonalCorrections().map((c) => c.correctText)).toEqual(['Siobhan']);
  });

  it('reads the file picked in the dialog, and ends quietly when none is picked', async () => {
    const { store } = storeFixture();
    const files = fakeFiles({ '/c.json': JSON.stringify([record('Ann')]) });
    files.willAnswer(null, '/c.json', '/missing.json');
    expect(await importCorrectionsFromFile(store, files.access)).toBeNull();
    expect(await importCorrectionsFromFile(store, files.access)).toBe('✅ Imported 1 correction with voice training data');
    expect(await importCorrectionsFromFile(store, files.access)).toBe('❌ Import failed: failed to open file at path: /missing.json');
  });
});
