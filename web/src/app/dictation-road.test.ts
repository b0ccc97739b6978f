// Dictated sentences through every text step of the recording road, where a
// fault lies in how the steps meet: what one stage writes, the next must read.
import { describe, expect, it } from 'vitest';
import { QuotaExceeded, createMemoryStorage } from '../lib/storage';
import { tone, wavRecording } from '../lib/testing/fake-audio';
import { fakeFiles } from '../lib/testing/fake-files';
import { importCorrectionsFromFile, type PersonalCorrection } from '../features/corrections';
import { roadFixture } from './testing/road-fixture';

// A corrections file as the user picks it in the shell's open dialog.
async function importFile(store: ReturnType<typeof roadFixture>['store'], records: unknown[]) {
  const files = fakeFiles({ '/corrections.json': JSON.stringify(records) });
  files.willAnswer('/corrections.json');
  return importCorrectionsFromFile(store, files.access);
}

const voice = () => wavRecording(tone(440));
const SAMPLE = 'data:audio/wav;base64,UklGRg==';

describe('spoken commands after the clean-up', () => {
  it.each([
    ['delete trigger email', 'Deleted trigger "email".', (k: string[]) => !k.includes('email')],
    ['disable trigger phone', 'Disabled trigger "phone".', undefined],
    ['enable trigger phone', 'Enabled trigger "phone".', undefined],
    ['list triggers', 'Active triggers: email, address, phone, signature', undefined],
    ['Delete plov signature!', 'Deleted trigger "signature".', (k: string[]) => !k.includes('signature')],
    ['add trigger home equals 12 main street', 'Added trigger "home".', (k: string[]) => k.includes('home')],
  ])('%j is the command it says, not text to paste', async (spoken, reply, keywords) => {
    const { road, store } = roadFixture();
    expect(await road.dictate(spoken)).toEqual({ finalText: reply, isVoiceCommand: true, triggerUsed: null });
    if (keywords) expect(keywords(store.getAllTriggers().map((t) => t.keyword))).toBe(true);
  });

  it('stores an added replacement without the period the clean-up gave the sentence', async () => {
    const { road, store } = roadFixture();
    await road.dictate('add trigger home equals 12 main street');
    expect(store.getTriggerByKeyword('home')!.replacement).toBe('12 main street');
    await road.dictate('add trigger home equals the office on the left');
    expect(store.getTriggerByKeyword('home')!.replacement).toBe('the office on the left');
    expect((await road.dictate('disable trigger phone')).finalText).toBe('Disabled trigger "phone".');
    expect(store.getTriggerByKeyword('phone')!.isActive).toBe(false);
  });

  it('still expands a trigger phrase inside ordinary text', async () => {
    const { road, store } = roadFixture();
    expect(await road.dictate('please delete the mail from trigger email')).toEqual({
      finalText: `Please delete the mail from ${store.getTriggerByKeyword('email')!.replacement}.`,
      isVoiceCommand: false,
      triggerUsed: null,
    });
  });
});

describe('filler words', () => {
  it.each([
    ['Um, so I think we should meet at five.', 'So I think we should meet at five.'],
    ['Uh, can you send me the file?', 'Can you send me the file?'],
    ['um so i think', 'So I think.'],
    ['Uh-huh, that works.', 'Uh-huh, that works.'],
    ['We met. Um, so it went well.', 'We met. So it went well.'],
    ['Um. So it starts', 'So it starts.'],
    ['i said um, that it is fine', 'I said that it is fine.'],
    ['and then we um left', 'And then we left.'],
    ['it works uh', 'It works.'],
    ['the umbrella and the uhf radio', 'The umbrella and the uhf radio.'],
  ])('%j gives %j', (spoken, expected) => {
    expect(roadFixture().road.cleanUp(spoken, 'en')).toBe(expected);
  });
});

describe('English words in other languages', () => {
  it.each([
    ['Ich komme um 8 Uhr. Um 9 Uhr gehen wir.', 'de', 'Ich komme um 8 Uhr. Um 9 Uhr gehen wir.'],
    ['je dis dont et wont', 'fr', 'Je dis dont et wont.'],
    ['i dont know um what', 'en', "I don't know what."],
    ['i dont know um what', 'auto', "I don't know what."],
  ])('%j (%s) gives %j', (spoken, language, expected) => {
    expect(roadFixture().road.cleanUp(spoken, language)).toBe(expected);
  });

  it('treats a transcript with no language named as English', async () => {
    const { road } = roadFixture();
    expect((await road.dictate('um i cant say')).finalText).toBe("I can't say.");
  });
});

describe('marks inside a word, and abbreviations', () => {
  it.each([
    ['send it to john@example.com please', 'Send it to john@example.com please.'],
    ['go to www.example.com/docs for the rest', 'Go to www.example.com/docs for the rest.'],
    ['open the README.md file now', 'Open the README.md file now.'],
    ['the U.S. economy is growing fast', 'The U.S. economy is growing fast.'],
    ['Mr. and Mrs. Jones are here', 'Mr. and Mrs. Jones are here.'],
    ['ask dr. smith or e.g. the nurse', 'Ask dr. smith or e.g. the nurse.'],
    ['check mail.google.com today please', 'Check mail.Google.com today please.'],
    ['the path is c:\\Users\\Me.Docs now', 'The path is c:\\Users\\Me.Docs now.'],
    ['this is the sentence.Next one is here', 'This is the sentence. Next one is here.'],
    ['we stayed at home. then we left', 'We stayed at home. Then we left.'],
    ['wait,what is it', 'Wait, what is it.'],
  ])('%j gives %j', (spoken, expected) => {
    expect(roadFixture().road.cleanUp(spoken, 'en')).toBe(expected);
  });
});

describe('rows whose words hold letters beyond ASCII', () => {
  it.each([
    ['wij gaan naar belgië en italië', 'Wij gaan naar België en Italië.'],
    ['ik woon in BELGIË', 'Ik woon in België.'],
  ])('%j gives %j', (spoken, expected) => {
    expect(roadFixture().road.cleanUp(spoken, 'nl')).toBe(expected);
  });
});

async function trainedCorrection(fixture: ReturnType<typeof roadFixture>, text: string) {
  const added = await fixture.personalCorrector.addCorrection(text);
  if (!added.success) throw new Error(added.error);
  expect(await fixture.store.addPersonalCorrectionVoiceSample(added.correctionId, voice())).toBe(true);
  return added.correctionId;
}

describe('a correction whose letters fold to another length', () => {
  it.each([
    ['we flew to İZMIR today', 'İzmir', 'We flew to İzmir today.'],
    ['we flew to izmir today', 'İzmir', 'We flew to izmir today.'],
    ['i met siobhán in i̇stanbul', 'İstanbul', 'I met siobhán in İstanbul.'],
  ])('%j with %j gives %j', async (spoken, correction, expected) => {
    const fixture = roadFixture();
    const id = await trainedCorrection(fixture, correction);
    expect((await fixture.road.dictate(spoken, { recording: voice() })).finalText).toBe(expected);
    // Counted once either way: the sound matched.
    expect(fixture.store.getPersonalCorrectionById(id)!.usageCount).toBe(1);
  });
});

describe("a dictation's recording", () => {
  it('is decoded once for the corrections and the triggers together, and each recording for itself', async () => {
    const fixture = roadFixture();
    const id = await trainedCorrection(fixture, 'Siobhan');
    expect(await fixture.store.addVoiceSample(fixture.store.getTriggerByKeyword('phone')!.id, voice())).toBe(true);
    const opened = fixture.decoding.opened;
    const asked = fixture.cachedKeys.length;
    await fixture.road.dictate('call siobhan on trigger phone', { recording: voice() });
    expect(fixture.decoding.opened - opened).toBe(1);
    // Both stores took its fingerprint.
    expect(fixture.cachedKeys.slice(asked)).toEqual(['correction_input', 'current_input']);
    expect(fixture.store.getPersonalCorrectionById(id)!.usageCount).toBe(1);
    // A silent recording of its own matches no trained voice.
    const silent = await fixture.road.dictate('call siobhan on trigger phone', { recording: wavRecording(new Array(1600).fill(0)) });
    expect(fixture.decoding.opened - opened).toBe(2);
    expect(silent.finalText).toBe(`Call siobhan on ${fixture.store.getTriggerByKeyword('phone')!.replacement}.`);
    expect(fixture.store.getPersonalCorrectionById(id)!.usageCount).toBe(1);
  });
});

const siobhan = (extra: Partial<PersonalCorrection> = {}): PersonalCorrection => ({
  id: 'correction-1-1-x',
  type: 'correction',
  correctText: 'Siobhan',
  createdAt: '2026-01-01T00:00:00.000Z',
  isActive: true,
  category: 'names',
  voiceSamples: [SAMPLE],
  usageCount: 0,
  confidenceThreshold: 0.6,
  alternativeSpellings: [],
  voiceFingerprint: new Array(48).fill(100),
  fingerprintTimestamp: 5,
  ...extra,
});

describe('fingerprints no recording gives', () => {
  it.each([
    ['1e308', 1e308],
    ['-1', -1],
    ['256', 256],
  ])('refuses an imported correction with values of %s', async (_name, value) => {
    const { store } = roadFixture();
    expect(await importFile(store, [siobhan({ voiceFingerprint: new Array(48).fill(value) })])).toBe('❌ Import failed: Failed to import "Siobhan"');
    expect(store.getAllPersonalCorrections()).toEqual([]);
  });

  it('never corrects with a score that is no number', async () => {
    const fixture = roadFixture();
    fixture.store.addPersonalCorrectionComplete(siobhan({ voiceFingerprint: new Array(48).fill(1e308) }));
    expect((await fixture.road.dictate('i met siobhan today', { recording: voice() })).finalText).toBe('I met siobhan today.');
    expect(fixture.store.getPersonalCorrectionByCorrectText('siobhan')!.usageCount).toBe(0);
  });
});

describe('a correction that could not be saved', () => {
  it('is not applied after the import said it failed', async () => {
    const storage = createMemoryStorage();
    const fixture = roadFixture({ storage });
    storage.setItem = () => {
      throw new QuotaExceeded();
    };
    const trained = siobhan({ correctText: 'Siobhán', voiceFingerprint: await fixture.store.generateAudioFingerprint(voice()) });
    expect(await importFile(fixture.store, [trained])).toBe('❌ Import failed: Failed to import "Siobhán"');
    expect(fixture.store.getAllPersonalCorrections()).toEqual([]);
    expect((await fixture.road.dictate('i met siobhan today', { recording: voice() })).finalText).toBe('I met siobhan today.');
  });
});
