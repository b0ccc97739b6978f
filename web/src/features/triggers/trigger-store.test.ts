import { describe, expect, it } from 'vitest';
import { QuotaExceeded, createMemoryStorage } from '../../lib/storage';
import { junkRecording, tone, wavRecording } from '../../lib/testing/fake-audio';
import { storeFixture } from './testing/store-fixture';
import { TRIGGERS_STORAGE_KEY, UNREADABLE_TRIGGERS_PREFIX } from './trigger-store';
import type { Trigger } from './types';

type Store = ReturnType<typeof storeFixture>['store'];

const saved = (storage: Storage | ReturnType<typeof createMemoryStorage>): Trigger[] => JSON.parse(storage.getItem(TRIGGERS_STORAGE_KEY) ?? 'null');
const storedRecord = (keyword: string, extra: Partial<Trigger> = {}): Partial<Trigger> => ({
  id: `trigger-1-1-${keyword}`,
  keyword,
  replacement: `${keyword} text`,
  createdAt: '2025-01-01T00:00:00.000Z',
  isActive: true,
  voiceSamples: [],
  ...extra,
});

describe('loading', () => {
  it.each([
    ['nothing stored', undefined],
    ['an empty list', '[]'],
  ])('creates and saves the four defaults when there is %s', (_name, stored) => {
    const storage = createMemoryStorage(stored === undefined ? {} : { [TRIGGERS_STORAGE_KEY]: stored });
    const { store } = storeFixture({ storage });
    expect(store.getAllTriggers().map((t) => [t.keyword, t.category, t.isActive])).toEqual([
      ['email', 'personal', true],
      ['address', 'personal', true],
      ['phone', 'personal', true],
      ['signature', 'work', true],
    ]);
    expect(saved(storage).map((t) => t.keyword)).toEqual(['email', 'address', 'phone', 'signature']);
    expect(store.getTriggerByKeyword('signature')!.replacement.split('\n')).toHaveLength(3);
  });

  it('keeps an unreadable list aside before saving the defaults over it', () => {
    const storage = createMemoryStorage({ [TRIGGERS_STORAGE_KEY]: '{"not":"a list"' });
    const { store, errors, now } = storeFixture({ storage });
    expect(store.getAllTriggers()).toHaveLength(4);
    expect(errors).toContain('Failed to load saved triggers:');
    expect(storage.getItem(`${UNREADABLE_TRIGGERS_PREFIX}${now()}`)).toBe('{"not":"a list"');
  });

  it('loads stored records unchanged in order, migrating missing categories, and saves them back', () => {
    const records = [storedRecord('phone'), storedRecord('signature'), storedRecord('coffee'), storedRecord('misc', { category: 'finance' })];
    const storage = createMemoryStorage({ [TRIGGERS_STORAGE_KEY]: JSON.stringify(records) });
    const { store, lines } = storeFixture({ storage });
    expect(store.getAllTriggers().map((t) => [t.keyword, t.category])).toEqual([
      ['phone', 'personal'],
      ['signature', 'work'],
      ['coffee', 'general'],
      ['misc', 'finance'],
    ]);
    expect(lines).toContain('🔧 Migrating trigger "coffee" to category "general"');
    expect(lines).toContain('📂 Loaded 4 saved triggers (with category migration)');
    expect(saved(storage)[2]).toEqual({ ...records[2], category: 'general' });
  });
});

describe('adding, updating and deleting', () => {
  it('normalises keywords, replaces a trigger with the same keyword in place and saves every change', () => {
    const { store, storage } = storeFixture();
    const first = store.addTrigger('  Coffee ', 'black', true, 'personal');
    expect(first).toMatch(/^trigger-\d+-5-[0-9a-z]{1,9}$/);
    expect(store.getTriggerById(first)).toMatchObject({
      keyword: 'coffee',
      replacement: 'black',
      createdAt: '2026-01-02T03:04:05.006Z',
      isActive: true,
      voiceSamples: [],
    });
    const second = store.addTrigger('coffee', 'with milk');
    expect(store.getTriggerById(first)).toBeUndefined();
    expect(store.getTriggerByKeyword(' COFFEE')!.id).toBe(second);
    expect(Object.keys(saved(storage).at(-1)!)).toEqual(['id', 'keyword', 'replacement', 'createdAt', 'isActive', 'category', 'voiceSamples']);
  });

  it('moves a renamed trigger to the end under its normalised keyword, replacing any holder of that keyword', () => {
    const { store, storage } = storeFixture();
    const email = store.getTriggerByKeyword('email')!;
    expect(store.updateTrigger(email.id, { keyword: ' Phone ', replacement: 'new' })).toBe(true);
    expect(store.getAllTriggers().map((t) => t.keyword)).toEqual(['address', 'signature', 'phone']);
    expect(store.getTriggerByKeyword('phone')).toMatchObject({ id: email.id, replacement: 'new' });
    expect(saved(storage).map((t) => t.keyword)).toEqual(['address', 'signature', 'phone']);
    expect(store.updateTrigger('nope', { replacement: 'x' })).toBe(false);
    expect(store.deleteTrigger(email.id)).toBe(true);
    expect(store.deleteTrigger(email.id)).toBe(false);
    expect(saved(storage).map((t) => t.keyword)).toEqual(['address', 'signature']);
  });

  it.each([
    ['an added trigger', (store: Store) => expect(() => store.addTrigger('tea', 'green')).toThrow('The trigger list could not be saved')],
    ['an update', (store: Store) => expect(store.updateTrigger(store.getTriggerByKeyword('email')!.id, { replacement: 'x' })).toBe(false)],
    ['a rename', (store: Store) => expect(store.updateTrigger(store.getTriggerByKeyword('email')!.id, { keyword: 'mail' })).toBe(false)],
    ['a deletion', (store: Store) => expect(store.deleteTrigger(store.getTriggerByKeyword('email')!.id)).toBe(false)],
    ['a removed sample', (store: Store) => expect(store.removeVoiceSample(store.getTriggerByKeyword('phone')!.id, 0)).toBe(false)],
    ['a spoken add', (store: Store) => expect(store.executeVoiceCommand('add trigger tea equals green')).toBe('Failed to save trigger "tea".')],
    ['a spoken disable', (store: Store) => expect(store.executeVoiceCommand('disable trigger email')).toBe('Failed to save trigger "email".')],
  ])('does not keep %s that could not be saved', async (_name, change) => {
    const storage = createMemoryStorage();
    const { store, errors } = storeFixture({ storage });
    await store.addVoiceSample(store.getTriggerByKeyword('phone')!.id, wavRecording(tone(440)));
    const before = JSON.stringify(store.getAllTriggers());
    storage.setItem = () => {
      throw new QuotaExceeded();
    };
    change(store);
    expect(errors).toContain('Failed to save triggers:');
    expect(JSON.stringify(store.getAllTriggers())).toBe(before);
    expect(JSON.stringify(saved(storage))).toBe(before);
    expect(store.processText('trigger tea')).toBe('trigger tea');
  });

  it('keeps the default triggers in memory when storage refuses them at the first start', () => {
    const storage = createMemoryStorage();
    storage.setItem = () => {
      throw new QuotaExceeded();
    };
    expect(storeFixture({ storage }).store.getAllTriggers()).toHaveLength(4);
  });

  it.each([['   '], [''], ['\t']])('refuses the blank keyword %j', (keyword) => {
    const { store, storage } = storeFixture();
    const email = store.getTriggerByKeyword('email')!;
    expect(store.updateTrigger(email.id, { keyword })).toBe(false);
    expect(store.getTriggerById(email.id)!.keyword).toBe('email');
    expect(saved(storage).map((t) => t.keyword)).toEqual(['email', 'address', 'phone', 'signature']);
    expect(() => store.addTrigger(keyword, 'x')).toThrow('A trigger needs a keyword');
  });
});

describe('phrase replacement', () => {
  it.each([
    ['Please send it to trigger email.', 'Please send it to me@example.org.'],
    ['TRIGGER Email, then plov home!', 'me@example.org, then Home Street 1!'],
    ['trigger e-mail', 'me@example.org'],
    ['trigger unknown stays', 'trigger unknown stays'],
    ['trigger trigger email', 'trigger trigger email'],
    ['a trigger email b trigger home c', 'a me@example.org b Home Street 1 c'],
    ['trigger off is disabled', 'trigger off is disabled'],
    ['trigger my-key', 'trigger my-key'],
    ['text with $& and trigger dollar', 'text with $& and costs $1 & $&'],
  ])('%j gives %j', (text, expected) => {
    const { store } = storeFixture();
    store.addTrigger('email', 'me@example.org');
    store.addTrigger('home', 'Home Street 1');
    store.addTrigger('off', 'never', false);
    store.addTrigger('my-key', 'unreachable');
    store.addTrigger('dollar', 'costs $1 & $&');
    expect(store.processText(text)).toBe(expected);
  });

  it('reports matches in text order with their spans', () => {
    const { store } = storeFixture();
    const matches = store.findMatches('Mail trigger email and trigger phone.');
    expect(matches.map((m) => [m.trigger.keyword, m.startIndex, m.endIndex, m.matchedText])).toEqual([
      ['email', 5, 18, 'trigger email'],
      ['phone', 23, 36, 'trigger phone'],
    ]);
  });
});

describe('voice commands', () => {
  it('answers each command with its exact reply and applies it', () => {
    const { store } = storeFixture();
    const replies = [
      'add trigger home equals Main Street 5',
      'add trigger home equals Side Street 7',
      'add trigger   equals x',
      'disable trigger home',
      'enable plov home',
      'disable trigger nothing',
      'list triggers',
      'delete trigger home',
      'delete trigger home',
      'Delete trigger email?!',
    ].map((text) => store.executeVoiceCommand(text));
    expect(replies).toEqual([
      'Added trigger "home".',
      'Updated trigger "home" with new replacement.',
      'Invalid add command format.',
      'Disabled trigger "home".',
      'Enabled trigger "home".',
      'Trigger "nothing" not found.',
      'Active triggers: email, address, phone, signature, home',
      'Deleted trigger "home".',
      'Trigger "home" not found.',
      'Command not recognized: "Delete trigger email?!"',
    ]);
  });

  it('stores a voice-added replacement in lower case and lists disabled triggers too', () => {
    const { store } = storeFixture();
    store.executeVoiceCommand('add trigger home equals Main Street 5');
    expect(store.getTriggerByKeyword('home')).toMatchObject({ replacement: 'main street 5', isActive: true, category: 'general' });
    store.executeVoiceCommand('disable trigger email');
    expect(store.getTriggerByKeyword('email')!.isActive).toBe(false);
    expect(store.executeVoiceCommand('list plovs')).toBe('Active triggers: email, address, phone, signature, home');
    for (const t of store.getAllTriggers()) store.deleteTrigger(t.id);
    expect(store.executeVoiceCommand('list triggers')).toBe('No triggers configured.');
  });
});

describe('voice samples and audio matches', () => {
  it('stores a sample as a data URL with its fingerprint and keys the caches by sample number', async () => {
    const { store, storage, cachedKeys, now } = storeFixture();
    const email = store.getTriggerByKeyword('email')!;
    expect(await store.addVoiceSample(email.id, wavRecording(tone(440)))).toBe(true);
    expect(await store.addVoiceSample(email.id, wavRecording(tone(880)))).toBe(true);
    const stored = saved(storage).find((t) => t.id === email.id)!;
    expect(stored.voiceSamples).toHaveLength(2);
    expect(stored.voiceSamples[0]).toMatch(/^data:audio\/wav;base64,UklGR/);
    expect(stored.voiceFingerprint).toHaveLength(48);
    expect(stored.fingerprintTimestamp).toBe(now());
    expect(Object.keys(stored).slice(-3)).toEqual(['voiceSamples', 'voiceFingerprint', 'fingerprintTimestamp']);
    expect(cachedKeys).toEqual([`${email.id}_sample_1`, `${email.id}_sample_2`]);
    expect(store.removeVoiceSample(email.id, 1)).toBe(true);
    expect(store.removeVoiceSample(email.id, 1)).toBe(false);
    expect(store.getTriggerById(email.id)!.voiceFingerprint).toEqual(stored.voiceFingerprint);
    expect(await store.addVoiceSample('missing', wavRecording(tone(440)))).toBe(false);
  });

  it.each([
    ['an edit', (store: Store, id: string) => store.updateTrigger(id, { replacement: 'edited' }), { keyword: 'email', replacement: 'edited' }],
    ['a rename', (store: Store, id: string) => store.updateTrigger(id, { keyword: 'mail' }), { keyword: 'mail' }],
    ['a spoken disable', (store: Store) => store.executeVoiceCommand('disable trigger email'), { isActive: false }],
  ])('keeps a sample added while %s is made, and the edit', async (_name, edit, expected) => {
    const { store, storage } = storeFixture();
    const id = store.getTriggerByKeyword('email')!.id;
    const adding = store.addVoiceSample(id, wavRecording(tone(440)));
    edit(store, id);
    expect(await adding).toBe(true);
    const stored = saved(storage).find((t) => t.id === id)!;
    expect(stored).toMatchObject(expected);
    expect(stored.voiceSamples).toHaveLength(1);
    expect(stored.voiceFingerprint).toHaveLength(48);
    expect(store.getTriggerById(id)).toEqual(stored);
  });

  it('adds two samples given at once, one after the other, and none to a trigger deleted meanwhile', async () => {
    const { store, storage, cachedKeys } = storeFixture();
    const email = store.getTriggerByKeyword('email')!;
    const both = [store.addVoiceSample(email.id, wavRecording(tone(440))), store.addVoiceSample(email.id, wavRecording(tone(880)))];
    expect(await Promise.all(both)).toEqual([true, true]);
    expect(saved(storage).find((t) => t.id === email.id)!.voiceSamples).toHaveLength(2);
    expect(cachedKeys).toEqual([`${email.id}_sample_1`, `${email.id}_sample_2`]);
    const phone = store.getTriggerByKeyword('phone')!;
    const adding = store.addVoiceSample(phone.id, wavRecording(tone(440)));
    store.deleteTrigger(phone.id);
    expect(await adding).toBe(false);
    expect(store.getTriggerByKeyword('phone')).toBeUndefined();
    expect(saved(storage).map((t) => t.keyword)).toEqual(['email', 'address', 'signature']);
  });

  it('keeps an undecodable sample with a fallback fingerprint that never matches', async () => {
    const { store, errors } = storeFixture();
    const email = store.getTriggerByKeyword('email')!;
    expect(await store.addVoiceSample(email.id, junkRecording())).toBe(true);
    expect(errors).toContain('Error generating audio fingerprint:');
    expect(store.getTriggerById(email.id)!.voiceFingerprint).toHaveLength(32);
    const [match] = await store.findAudioMatches(junkRecording(), 'trigger email');
    expect(match.confidenceScore).toBe(0.5);
  });

  it('does not keep a sample that would not fit in storage', async () => {
    const storage = createMemoryStorage({}, 4000);
    const { store } = storeFixture({ storage });
    const email = store.getTriggerByKeyword('email')!;
    expect(await store.addVoiceSample(email.id, wavRecording(tone(440, 4000)))).toBe(false);
    expect(store.getTriggerById(email.id)).toMatchObject({ voiceSamples: [] });
    expect(store.getTriggerById(email.id)!.voiceFingerprint).toBeUndefined();
  });

  it('scores text matches against each trained trigger, best first, decoding the input once', async () => {
    const { store, decoding } = storeFixture();
    const email = store.getTriggerByKeyword('email')!;
    const phone = store.getTriggerByKeyword('phone')!;
    await store.addVoiceSample(email.id, wavRecording(tone(440)));
    await store.addVoiceSample(phone.id, wavRecording(new Array(1600).fill(0)));
    const opened = decoding.opened;
    const matches = await store.findAudioMatches(wavRecording(tone(440)), 'trigger address, trigger phone and trigger email');
    expect(decoding.opened - opened).toBe(1);
    expect(decoding.closed).toBe(decoding.opened);
    expect(matches.map((m) => m.trigger.keyword)).toEqual(['email', 'address', 'phone']);
    expect(matches[0].confidenceScore).toBeCloseTo(1 / (1 + Math.exp(-4.8)), 6);
    expect(matches[1].confidenceScore).toBe(0.5);
    expect(matches[2].confidenceScore).toBeLessThan(0.5);
    expect(await store.findAudioMatches(junkRecording(), 'no phrase here')).toEqual([]);
    expect(decoding.opened - opened).toBe(1);
  });

  it.each([
    ['no trigger has voice data', [], 'trigger email', 0],
    ['only a trigger the text does not name has voice data', ['phone'], 'trigger email and trigger address', 0],
    ['a named trigger has voice data', ['phone'], 'trigger email and trigger phone', 1],
  ])('decodes the recording for voice matching only when it is needed: %s', async (_name, trained, text, decodes) => {
    const { store, decoding } = storeFixture();
    for (const keyword of trained) await store.addVoiceSample(store.getTriggerByKeyword(keyword)!.id, wavRecording(tone(440)));
    const opened = decoding.opened;
    const matches = await store.findAudioMatches(wavRecording(tone(440)), text);
    expect(decoding.opened - opened).toBe(decodes);
    expect(matches.length).toBe(text.split(' and ').length);
    for (const match of matches) {
      if (!trained.includes(match.trigger.keyword)) expect(match.confidenceScore).toBe(0.5);
    }
  });

  it('reports sizes and clears or trims the caches', async () => {
    const { store } = storeFixture();
    const email = store.getTriggerByKeyword('email')!;
    await store.addVoiceSample(email.id, wavRecording(tone(440)));
    await store.findAudioMatches(wavRecording(tone(440)), 'trigger email');
    expect(store.getPerformanceStats()).toEqual({
      triggers: { total: 4, active: 4, withVoiceFingerprints: 1 },
      personalCorrections: { total: 0, active: 0, withVoiceFingerprints: 0 },
      cache: { fingerprintCacheSize: 2, confidenceCacheSize: 1 },
    });
    store.cleanupCaches();
    expect(store.getPerformanceStats().cache).toEqual({ fingerprintCacheSize: 1, confidenceCacheSize: 0 });
    store.clearCaches();
    expect(store.getPerformanceStats().cache).toEqual({ fingerprintCacheSize: 0, confidenceCacheSize: 0 });
  });

  it('holds the personal corrections as its second half, kept in the same storage', () => {
    const { store, make } = storeFixture();
    store.addPersonalCorrection('Siobhán');
    expect(store.getPerformanceStats().personalCorrections).toEqual({ total: 1, active: 1, withVoiceFingerprints: 0 });
    expect(make().getPersonalCorrectionByCorrectText('siobhán')).toMatchObject({ correctText: 'Siobhán' });
  });
});
