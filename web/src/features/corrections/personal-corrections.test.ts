import { describe, expect, it } from 'vitest';
import { QuotaExceeded, createMemoryStorage } from '../../lib/storage';
import { junkRecording, tone, wavRecording } from '../../lib/testing/fake-audio';
import { correctionStoreFixture as storeFixture } from './testing/correction-store-fixture';
import { CORRECTIONS_STORAGE_KEY, CORRECTION_USES_STORAGE_KEY, UNREADABLE_CORRECTIONS_PREFIX } from './correction-store';
import { createPersonalCorrector } from './personal-corrector';
import { findWholeWord } from './spelling-search';
import type { PersonalCorrection } from './types';

const voice = () => wavRecording(tone(440));
const otherVoice = () => wavRecording(new Array(1600).fill(0));

type Wanted = string | [string, { alternativeSpellings?: string[] }];
async function trained(texts: Wanted[]) {
  const fixture = storeFixture();
  const corrector = createPersonalCorrector(fixture.store, { error: () => {} });
  const ids: string[] = [];
  for (const wanted of texts) {
    const [text, options] = typeof wanted === 'string' ? [wanted, {}] : wanted;
    const added = await corrector.addCorrection(text, 'names', options);
    if (!added.success) throw new Error(added.error);
    await fixture.store.addPersonalCorrectionVoiceSample(added.correctionId, voice());
    ids.push(added.correctionId);
  }
  return { ...fixture, corrector, ids };
}

describe('finding a spelling', () => {
  it.each([
    ['I met ann today', 'ann', [6, 9, 'ann']],
    ['Annual report', 'ann', undefined],
    ['x_ann', 'ann', undefined],
    ['ANN-marie', 'ann', [0, 3, 'ANN']],
    ['see c++ here', 'c++', [4, 7, 'c++']],
    ['a.b and axb', 'a.b', [0, 3, 'a.b']],
    ['axb only', 'a.b', undefined],
    ['Café noir', 'café', [0, 4, 'Café']],
    // "İ" lower-cases to two units; indices must still point into the transcript.
    ['İstanbul ann', 'ann', [9, 12, 'ann']],
    ['İSTANBUL', 'i̇stanbul', [0, 8, 'İSTANBUL']],
    ['we flew to İzmir', 'İzmir', [11, 16, 'İzmir']],
    ['we flew to i̇zmir', 'İZMIR', [11, 17, 'i̇zmir']],
    ['no İ in izmir', 'İzmir', undefined],
    ['ΣΟΦΙΑ and σοφια', 'Σοφια', [0, 5, 'ΣΟΦΙΑ']],
  ])('%j for %j', (text, candidate, expected) => {
    const found = findWholeWord(text, candidate);
    expect(found ? [found.startIndex, found.endIndex, found.text] : undefined).toEqual(expected);
  });
});

describe('adding and keeping corrections', () => {
  it('refuses an empty or duplicate text and fills the record with its defaults', async () => {
    const { store, storage } = storeFixture();
    const corrector = createPersonalCorrector(store);
    expect(await corrector.addCorrection('   ')).toEqual({ success: false, error: 'Correct text must be provided' });
    const added = await corrector.addCorrection('  Siobhán ', 'names', { displayText: ' Siobhan ', confidenceThreshold: 0 });
    expect(added.success).toBe(true);
    expect(await corrector.addCorrection(' siobhán')).toEqual({ success: false, error: 'Correction for " siobhán" already exists' });
    const [record] = JSON.parse(storage.getItem(CORRECTIONS_STORAGE_KEY)!) as PersonalCorrection[];
    expect(record).toMatchObject({
      type: 'correction',
      correctText: 'Siobhán',
      displayText: 'Siobhan',
      isActive: true,
      category: 'names',
      voiceSamples: [],
      usageCount: 0,
      confidenceThreshold: 0.6,
      alternativeSpellings: [],
    });
    expect(Object.keys(record)).toEqual([
      'id',
      'type',
      'correctText',
      'displayText',
      'createdAt',
      'isActive',
      'category',
      'voiceSamples',
      'usageCount',
      'confidenceThreshold',
      'alternativeSpellings',
    ]);
    expect(record.id).toMatch(/^correction-\d+-1-[0-9a-z]{1,9}$/);
  });

  it('loads saved corrections with the store, and keeps unreadable ones aside', () => {
    const good = [{ id: 'c1', type: 'correction', correctText: 'Zoë', isActive: true, usageCount: 2 }];
    const loaded = storeFixture({ storage: createMemoryStorage({ [CORRECTIONS_STORAGE_KEY]: JSON.stringify(good) }) });
    expect(loaded.store.getPersonalCorrectionByCorrectText(' ZOË ')).toMatchObject({ id: 'c1' });
    expect(loaded.lines).toContain('📂 Loaded 1 saved personal corrections');
    const broken = storeFixture({ storage: createMemoryStorage({ [CORRECTIONS_STORAGE_KEY]: 'oops' }) });
    expect(broken.errors).toContain('Failed to load saved personal corrections:');
    expect(broken.storage.getItem(`${UNREADABLE_CORRECTIONS_PREFIX}${broken.now()}`)).toBe('oops');
  });

  it('renames, deletes and stores whole records', async () => {
    const { store, corrector, ids } = await trained(['Ann']);
    expect(store.updatePersonalCorrection(ids[0], { correctText: ' Anne ' })).toBe(true);
    expect(store.getPersonalCorrectionByCorrectText('ann')).toBeUndefined();
    expect(store.getPersonalCorrectionByCorrectText('anne')!.voiceFingerprint).toHaveLength(48);
    expect(store.addPersonalCorrectionComplete({ ...store.getPersonalCorrectionById(ids[0])!, id: 'other' })).toBe(true);
    expect(store.getAllPersonalCorrections().map((c) => c.id)).toEqual(['other']);
    expect(store.addPersonalCorrectionComplete({ id: 'x' } as PersonalCorrection)).toBe(false);
    expect(await corrector.deleteCorrection('other')).toEqual({ success: true });
    expect(await corrector.deleteCorrection('other')).toEqual({ success: false, error: 'Correction not found' });
  });
});

describe('changes while a sample is added, and changes that could not be saved', () => {
  type Store = ReturnType<typeof storeFixture>['store'];
  const saved = (storage: ReturnType<typeof storeFixture>['storage']) => JSON.parse(storage.getItem(CORRECTIONS_STORAGE_KEY) ?? '[]') as PersonalCorrection[];

  it.each([
    ['an edit', (store: Store, id: string) => store.updatePersonalCorrection(id, { category: 'places' }), { correctText: 'Ann', category: 'places' }],
    ['a rename', (store: Store, id: string) => store.updatePersonalCorrection(id, { correctText: 'Anne' }), { correctText: 'Anne' }],
  ])('keeps a sample added while %s is made, and the edit', async (_name, edit, expected) => {
    const { store, storage } = storeFixture();
    const id = store.addPersonalCorrection('Ann');
    const adding = store.addPersonalCorrectionVoiceSample(id, voice());
    edit(store, id);
    expect(await adding).toBe(true);
    const [stored] = saved(storage);
    expect(stored).toMatchObject({ id, ...expected });
    expect(stored.voiceSamples).toHaveLength(1);
    expect(stored.voiceFingerprint).toHaveLength(48);
    expect(store.getAllPersonalCorrections()).toEqual([stored]);
  });

  it('adds no sample to a correction deleted meanwhile', async () => {
    const { store, storage } = storeFixture();
    const id = store.addPersonalCorrection('Ann');
    const adding = store.addPersonalCorrectionVoiceSample(id, voice());
    store.deletePersonalCorrection(id);
    expect(await adding).toBe(false);
    expect(saved(storage)).toEqual([]);
    expect(store.getAllPersonalCorrections()).toEqual([]);
  });

  it.each([
    [
      'a whole record',
      (store: Store) => expect(store.addPersonalCorrectionComplete({ ...store.getAllPersonalCorrections()[0], id: 'n', correctText: 'Bo' })).toBe(false),
    ],
    ['a new correction', (store: Store) => expect(() => store.addPersonalCorrection('Bo')).toThrow('The personal corrections could not be saved')],
    ['an update', (store: Store) => expect(store.updatePersonalCorrection(store.getAllPersonalCorrections()[0].id, { isActive: false })).toBe(false)],
    ['a deletion', (store: Store) => expect(store.deletePersonalCorrection(store.getAllPersonalCorrections()[0].id)).toBe(false)],
    ['a removed sample', (store: Store) => expect(store.removePersonalCorrectionVoiceSample(store.getAllPersonalCorrections()[0].id, 0)).toBe(false)],
  ])('does not keep %s that could not be saved', async (_name, change) => {
    const { store, storage, errors } = await trained(['Ann']);
    const before = JSON.stringify(store.getAllPersonalCorrections());
    storage.setItem = () => {
      throw new QuotaExceeded();
    };
    change(store);
    expect(errors).toContain('Failed to save personal corrections:');
    expect(JSON.stringify(store.getAllPersonalCorrections())).toBe(before);
    expect(JSON.stringify(saved(storage))).toBe(before);
  });

  it('refuses a blank new text', () => {
    const { store } = storeFixture();
    const id = store.addPersonalCorrection('Ann');
    expect(store.updatePersonalCorrection(id, { correctText: '   ' })).toBe(false);
    expect(store.getPersonalCorrectionById(id)!.correctText).toBe('Ann');
  });
});

describe('ids of whole records', () => {
  it('gives a record a new id when a different correction holds its id', async () => {
    const {
      store,
      ids: [id],
    } = await trained(['Siobhan']);
    const exported = structuredClone(store.getAllPersonalCorrections());
    store.updatePersonalCorrection(id, { correctText: 'Siobhán' });
    expect(store.addPersonalCorrectionComplete(exported[0])).toBe(true);
    const [renamed, imported] = store.getAllPersonalCorrections();
    expect([renamed.correctText, imported.correctText]).toEqual(['Siobhán', 'Siobhan']);
    expect(renamed.id).toBe(id);
    expect(imported.id).not.toBe(id);
    expect(imported.id).toMatch(/^correction-\d+-\d+-[0-9a-z]{1,9}$/);
    expect(imported).toEqual({ ...exported[0], id: imported.id });
    expect(store.deletePersonalCorrection(id)).toBe(true);
    expect(store.getAllPersonalCorrections().map((c) => c.correctText)).toEqual(['Siobhan']);
    expect(store.deletePersonalCorrection(imported.id)).toBe(true);
    expect(store.getAllPersonalCorrections()).toEqual([]);
  });

  it('keeps the id of a record that replaces the correction holding it', async () => {
    const {
      store,
      ids: [id],
    } = await trained(['Ann']);
    expect(store.addPersonalCorrectionComplete({ ...store.getPersonalCorrectionById(id)!, correctText: 'ANN', usageCount: 9 })).toBe(true);
    expect(store.getAllPersonalCorrections()).toMatchObject([{ id, correctText: 'ANN', usageCount: 9 }]);
  });
});

describe('processText', () => {
  it('never applies a correction without voice training', async () => {
    const { store } = storeFixture();
    const corrector = createPersonalCorrector(store);
    await corrector.addCorrection('Siobhan');
    const result = await corrector.processText(voice(), 'siobhan said siobhan');
    expect(result).toMatchObject({ correctedText: 'siobhan said siobhan', appliedCorrections: [], confidence: 1 });
  });

  it.each([
    ['she met ANN today', 'she met Ann today'],
    // Only the first place where the spelling stands is corrected.
    ['ann was there. ann left', 'Ann was there. ann left'],
    ['annual ann', 'annual Ann'],
    ['nothing here', 'nothing here'],
  ])('with a matching voice, %j gives %j', async (transcript, expected) => {
    const { corrector } = await trained(['Ann']);
    expect((await corrector.processText(voice(), transcript)).correctedText).toBe(expected);
  });

  it('counts a use even when the spelling is not in the transcript, and saves the count', async () => {
    const { store, corrector, storage, ids } = await trained(['Ann']);
    const result = await corrector.processText(voice(), 'nothing here');
    expect(result.appliedCorrections).toHaveLength(1);
    expect(result.appliedCorrections[0]).toMatchObject({ transcribedText: 'nothing here', matchType: 'audio' });
    expect(result.appliedCorrections[0].textPosition).toBeUndefined();
    expect(store.getPersonalCorrectionById(ids[0])!.usageCount).toBe(1);
    expect(storeFixture({ storage }).store.getPersonalCorrectionById(ids[0])!.usageCount).toBe(1);
    expect(corrector.getStats()).toEqual({
      totalCorrections: 1,
      activeCorrections: 1,
      correctionsWithVoiceTraining: 1,
      totalUsageCount: 1,
      averageConfidence: 0.75,
    });
  });

  it('upper-cases a correction at the start or after a full stop and a space', async () => {
    const { corrector } = await trained(['dorvalint']);
    expect((await corrector.processText(voice(), 'Dorva lint. dorvalint works. so does dorvalint')).correctedText).toBe(
      'Dorva lint. Dorvalint works. so does dorvalint',
    );
  });

  it('applies two corrections at their own places, also when the text grows', async () => {
    const { corrector } = await trained([
      ['Anastasia', { alternativeSpellings: ['ana'] }],
      ['Bo', { alternativeSpellings: ['boh'] }],
    ]);
    const result = await corrector.processText(voice(), 'so ana met boh and left');
    expect(result.correctedText).toBe('so Anastasia met Bo and left');
    expect(result.appliedCorrections.map((m) => m.transcribedText)).toEqual(['ana', 'boh']);
  });

  it('keeps only the best of overlapping finds', async () => {
    const { store, corrector } = await trained(['New York', ['Yorkie', { alternativeSpellings: ['york'] }]]);
    const york = store.getPersonalCorrectionByCorrectText('yorkie')!;
    // A lower score for "Yorkie" than for "New York"; both find a span in "new york".
    york.voiceFingerprint = york.voiceFingerprint!.map((v, i) => (i % 3 === 0 ? Math.max(0, v - 60) : v));
    const result = await corrector.processText(voice(), 'to new york today');
    expect(result.appliedCorrections.map((m) => m.correctedText)).toEqual(['New York', 'Yorkie']);
    expect(result.correctedText).toBe('to New York today');
  });

  it('passes over a voice below the threshold, and treats a stored threshold of 0 as 0.6', async () => {
    const { store, corrector, ids } = await trained(['Ann']);
    store.updatePersonalCorrection(ids[0], { confidenceThreshold: 0 });
    expect((await corrector.processText(otherVoice(), 'ann')).correctedText).toBe('ann');
    expect((await corrector.processText(junkRecording(), 'ann')).correctedText).toBe('ann');
    store.updatePersonalCorrection(ids[0], { confidenceThreshold: 0.999 });
    expect((await corrector.processText(voice(), 'ann')).correctedText).toBe('ann');
  });

  it('skips inactive corrections and fingerprints the input only once', async () => {
    const { store, corrector, ids, decoding } = await trained(['Ann', 'Bob', 'Cy']);
    store.updatePersonalCorrection(ids[1], { isActive: false });
    const opened = decoding.opened;
    const result = await corrector.processText(voice(), 'ann bob cy');
    expect(decoding.opened - opened).toBe(1);
    expect(result.correctedText).toBe('Ann bob Cy');
  });
});

describe('usage counts', () => {
  const countsAfterRestart = (storage: ReturnType<typeof storeFixture>['storage']) =>
    storeFixture({ storage })
      .store.getAllPersonalCorrections()
      .map((c) => [c.correctText, c.usageCount]);

  it('writes only the counts for a matching transcript, and a new start has them', async () => {
    const { corrector, storage } = await trained(['Ann', 'Bob']);
    const record = storage.getItem(CORRECTIONS_STORAGE_KEY);
    await corrector.processText(voice(), 'ann met bob');
    await corrector.processText(voice(), 'ann again');
    // The record with its voice samples is not written again for a count.
    expect(storage.getItem(CORRECTIONS_STORAGE_KEY)).toBe(record);
    expect(countsAfterRestart(storage)).toEqual([
      ['Ann', 2],
      ['Bob', 2],
    ]);
  });

  it('keeps every count when several transcripts come at once', async () => {
    const { corrector, storage } = await trained(['Ann']);
    await Promise.all(['ann one', 'ann two', 'ann three', 'ann four'].map((text) => corrector.processText(voice(), text)));
    expect(countsAfterRestart(storage)).toEqual([['Ann', 4]]);
  });

  it('puts the counts into the record at its next write, without counting them twice', async () => {
    const { store, corrector, storage, ids } = await trained(['Ann', 'Bob']);
    await corrector.processText(voice(), 'ann');
    expect(store.updatePersonalCorrection(ids[1], { category: 'places' })).toBe(true);
    const records = JSON.parse(storage.getItem(CORRECTIONS_STORAGE_KEY)!) as PersonalCorrection[];
    expect(records.map((c) => c.usageCount)).toEqual([1, 1]);
    expect(storage.getItem(CORRECTION_USES_STORAGE_KEY)).toBeNull();
    expect(countsAfterRestart(storage)).toEqual([
      ['Ann', 1],
      ['Bob', 1],
    ]);
    // Counted again after a restart, and written again at the next change.
    const restarted = storeFixture({ storage });
    await createPersonalCorrector(restarted.store).processText(voice(), 'ann');
    restarted.store.deletePersonalCorrection(ids[1]);
    expect((JSON.parse(storage.getItem(CORRECTIONS_STORAGE_KEY)!) as PersonalCorrection[]).map((c) => c.usageCount)).toEqual([2]);
  });

  it('keeps a count that could not be written in memory, and writes it with the record', async () => {
    const fixture = storeFixture({ storage: createMemoryStorage({}, 200_000) });
    const corrector = createPersonalCorrector(fixture.store, { error: () => {} });
    const added = await corrector.addCorrection('Ann');
    if (!added.success) throw new Error(added.error);
    await fixture.store.addPersonalCorrectionVoiceSample(added.correctionId, voice());
    const filler = 'x'.repeat(200_000 - JSON.stringify(fixture.storage.getItem(CORRECTIONS_STORAGE_KEY)).length - 40);
    fixture.storage.setItem('filler', filler);
    await corrector.processText(voice(), 'ann');
    expect(fixture.errors).toContain('Failed to save personal corrections:');
    expect(fixture.store.getPersonalCorrectionById(added.correctionId)!.usageCount).toBe(1);
    fixture.storage.removeItem('filler');
    expect(fixture.store.updatePersonalCorrection(added.correctionId, { category: 'places' })).toBe(true);
    expect(countsAfterRestart(fixture.storage)).toEqual([['Ann', 1]]);
  });

  // As earlier versions stored them: counts only in the record, no counts of their own.
  const earlier = async () => [
    {
      id: 'correction-1767323045006-1-abc',
      type: 'correction',
      correctText: 'Ann',
      createdAt: '2026-01-02T03:04:05.006Z',
      isActive: true,
      category: 'names',
      voiceSamples: ['data:audio/wav;base64,UklGRg=='],
      usageCount: 7,
      confidenceThreshold: 0.6,
      alternativeSpellings: [],
      voiceFingerprint: await storeFixture().fingerprinter.generateAudioFingerprint(voice()),
      fingerprintTimestamp: 5,
    },
    { id: 'c2', type: 'correction', correctText: 'Zoë', isActive: true, usageCount: 3 },
  ];

  it.each([
    ['no counts of their own', undefined, 3],
    ['counts left behind that are lower', JSON.stringify({ c2: 1 }), 3],
    ['counts not yet in the record', JSON.stringify({ c2: 5 }), 5],
    ['counts that are no object', '[4]', 3],
    ['counts that are no JSON', 'oops', 3],
    ['counts for no stored id, or no number', JSON.stringify({ c9: 5, c2: 'many' }), 3],
  ])('reads records stored by earlier versions, with %s', async (_name, uses, zoe) => {
    const records = await earlier();
    const storage = createMemoryStorage({
      [CORRECTIONS_STORAGE_KEY]: JSON.stringify(records),
      ...(uses === undefined ? {} : { [CORRECTION_USES_STORAGE_KEY]: uses }),
    });
    const fixture = storeFixture({ storage });
    expect(fixture.store.getAllPersonalCorrections().map((c) => c.usageCount)).toEqual([7, zoe]);
    await createPersonalCorrector(fixture.store).processText(voice(), 'ann');
    expect(countsAfterRestart(storage)).toEqual([
      ['Ann', 8],
      ['Zoë', zoe],
    ]);
    // The record keeps its shape when it is written again.
    expect(fixture.store.updatePersonalCorrection('c2', { category: 'places' })).toBe(true);
    const [ann, zoë] = JSON.parse(storage.getItem(CORRECTIONS_STORAGE_KEY)!) as PersonalCorrection[];
    expect(ann).toEqual({ ...records[0], usageCount: 8 });
    expect(Object.keys(ann)).toEqual(Object.keys(records[0]));
    expect(zoë.usageCount).toBe(zoe);
  });
});
