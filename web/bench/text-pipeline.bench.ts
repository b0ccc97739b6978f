// The whole text path of one transcript: correction, enhancement, the
// voice-command check, personal corrections and trigger phrases, on a
// 200-word and a 16,000-word transcript with 50 triggers and 50
// voice-trained corrections.
// Run by hand: npx vitest bench --run --config web/vite.config.ts text-pipeline
import { bench, describe } from 'vitest';
import { createFingerprinter } from '../src/lib/audio/fingerprinter';
import { createMemoryStorage } from '../src/lib/storage';
import { wavDecoding, wavRecording } from '../src/lib/testing/fake-audio';
import { createPersonalCorrector } from '../src/features/corrections';
import { createTextCorrector, createTranscriptionEnhancer } from '../src/features/transcript';
import { createTriggerStore } from '../src/features/triggers';
import { dictationRoad } from '../src/app/testing/dictation-road';
import { NAMES as names, SNIPPETS, snippetText, transcriptOf } from './chain-fixture';

const quiet = () => {};

const store = createTriggerStore({
  storage: createMemoryStorage(),
  fingerprinter: createFingerprinter({ createContext: wavDecoding().factory, random: Math.random, error: quiet }),
  log: quiet,
  error: quiet,
});
for (const t of store.getAllTriggers()) store.deleteTrigger(t.id);
SNIPPETS.forEach((keyword, i) => store.addTrigger(keyword, snippetText(i)));

const voice = wavRecording(Array.from({ length: 1600 }, (_, i) => 0.2 * Math.sin(i / 5)));
const corrector = createPersonalCorrector(store, { error: quiet });
for (const name of names) {
  const added = await corrector.addCorrection(name);
  if (added.success) await store.addPersonalCorrectionVoiceSample(added.correctionId, voice);
}

const road = dictationRoad({
  textCorrector: createTextCorrector(quiet),
  enhancer: createTranscriptionEnhancer(quiet),
  store,
  personalCorrector: corrector,
});

// Each dictation brings a recording of its own.
const textPath = async (transcript: string) =>
  (await road.dictate(transcript, { language: 'en', recording: new Blob([voice], { type: voice.type }) })).finalText;

// The median, measured directly so the limit can be checked.
async function check(words: number, limitMs: number, runs: number): Promise<string> {
  const transcript = transcriptOf(words);
  // The path must do its work here, or the figure would mean nothing.
  const sample = await textPath(transcript);
  if (!sample.includes('Stored text number') || !sample.includes(names[7])) {
    throw new Error(`The benchmark transcript reached no trigger or correction: ${sample.slice(0, 200)}`);
  }
  const times: number[] = [];
  for (let i = 0; i < Math.ceil(runs / 10); i++) await textPath(transcript);
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    await textPath(transcript);
    times.push(performance.now() - started);
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(
    `text path: median ${median.toFixed(3)} ms per ${words}-word transcript ` +
      `(p90 ${times[Math.floor(times.length * 0.9)].toFixed(3)} ms; limit ${limitMs} ms)`,
  );
  if (median >= limitMs) throw new Error(`The text path takes ${median.toFixed(3)} ms for ${words} words, over the ${limitMs} ms limit`);
  return transcript;
}

const short = await check(200, 5, 300);
// A long dictation: every step must stay linear in the text's length.
const long = await check(16000, 50, 30);

describe('text path', () => {
  bench('200 words, 50 triggers, 50 corrections', async () => {
    await textPath(short);
  });
  bench('16,000 words, 50 triggers, 50 corrections', async () => {
    await textPath(long);
  });
});
