// The whole text path of one transcript: correction, enhancement, the
// voice-command check, personal corrections and trigger phrases, on a
// 200-word transcript with 50 triggers and 50 voice-trained corrections.
// Run by hand: npx vitest bench --run --config web/vite.config.ts text-pipeline
import { bench, describe } from 'vitest';
import { createFingerprinter } from '../src/lib/audio/fingerprinter';
import { createMemoryStorage } from '../src/lib/storage';
import { wavDecoding, wavRecording } from '../src/lib/testing/fake-audio';
import { createPersonalCorrector } from '../src/features/corrections';
import { createTextCorrector, createTranscriptionEnhancer } from '../src/features/transcript';
import { createTriggerStore } from '../src/features/triggers';

const LIMIT_MS = 5;
const quiet = () => {};

const store = createTriggerStore({
  storage: createMemoryStorage(),
  fingerprinter: createFingerprinter({ createContext: wavDecoding().factory, random: Math.random, error: quiet }),
  log: quiet, error: quiet,
});
for (const t of store.getAllTriggers()) store.deleteTrigger(t.id);
for (let i = 0; i < 50; i++) store.addTrigger(`snippet${i}`, `Stored text number ${i}, with a line\nand more.`);

const voice = wavRecording(Array.from({ length: 1600 }, (_, i) => 0.2 * Math.sin(i / 5)));
const corrector = createPersonalCorrector(store, { error: quiet });
const names = Array.from({ length: 50 }, (_, i) => `Name${String.fromCharCode(97 + (i % 26))}${i}`);
for (const name of names) {
  const added = await corrector.addCorrection(name);
  if (added.success) await store.addPersonalCorrectionVoiceSample(added.correctionId, voice);
}

const textCorrector = createTextCorrector(quiet);
const { enhanceTranscription } = createTranscriptionEnhancer(quiet);

const filler = ('so i think we should meet on monday in london and however the plan is good and that was nice '
  + 'i dont know if its fine but lets see what happens when we go to the office with the team ').split(' ');
const words: string[] = [];
for (let i = 0; words.length < 200; i++) {
  if (i % 25 === 5) words.push('trigger', `snippet${i % 50}`);
  else if (i % 30 === 7) words.push(names[i % 50].toLowerCase());
  else words.push(filler[i % filler.length] || 'um');
}
const transcript = words.slice(0, 200).join(' ');

async function textPath(raw: string): Promise<string> {
  const corrected = textCorrector.correctText(raw, { language: 'en', domain: 'general' });
  const text = enhanceTranscription(corrected, 'en');
  if (store.parseVoiceCommand(text)) return store.executeVoiceCommand(text);
  const personal = await corrector.processText(voice, text);
  const matches = await store.findAudioMatches(voice, personal.correctedText);
  const best = matches[0];
  return best && best.confidenceScore > 0.5 ? best.trigger.replacement : store.processText(personal.correctedText);
}

// The path must do its work here, or the figure would mean nothing.
const sample = await textPath(transcript);
if (!sample.includes('Stored text number') || !sample.includes(names[7])) {
  throw new Error(`The benchmark transcript reached no trigger or correction: ${sample}`);
}

// The median, measured directly so the limit can be checked.
const runs: number[] = [];
for (let i = 0; i < 20; i++) await textPath(transcript);
for (let i = 0; i < 300; i++) {
  const started = performance.now();
  await textPath(transcript);
  runs.push(performance.now() - started);
}
runs.sort((a, b) => a - b);
const median = runs[Math.floor(runs.length / 2)];
console.log(`text path: median ${median.toFixed(3)} ms per 200-word transcript `
  + `(p90 ${runs[Math.floor(runs.length * 0.9)].toFixed(3)} ms; limit ${LIMIT_MS} ms)`);
if (median >= LIMIT_MS) throw new Error(`The text path takes ${median.toFixed(3)} ms, over the ${LIMIT_MS} ms limit`);

describe('text path', () => {
  bench('200 words, 50 triggers, 50 corrections', async () => {
    await textPath(transcript);
  });
});
