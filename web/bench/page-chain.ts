// The text chain inside the program's own page: bundled and injected by
// bench/text_chain_bench.mjs, it builds the page's services over the window's
// real web storage and audio decoding, fills the storage with trained
// triggers and corrections, and times the chain of one transcript with a new
// spoken recording each time. Decoding is timed on its own through the
// services' decoding seam: it is the voice matching's share of the chain.
import { blobBytes } from '../src/lib/audio/blob-bytes';
import { browserDecodingContext, type DecodingContextFactory } from '../src/lib/audio/decoding';
import { AUDIO_BITS_PER_SECOND, RECORDER_MIME_TYPES, streamConstraints } from '../src/lib/media';
import { browserPlatform, createAppServices } from '../src/app/services';
import { dictationRoad } from '../src/app/testing/dictation-road';
import { createTextCorrector, createTranscriptionEnhancer } from '../src/features/transcript';
import { NAMES, SNIPPETS, snippetText, transcriptOf } from './chain-fixture';

const quiet = () => {};
const CORRECTIONS_KEY = 'dorvalint_personal_corrections';
const TRIGGERS_KEY = 'dorvalint_triggers';
// About what a user's trained corrections fill.
const CORRECTIONS_CHARACTERS = 240_000;
const TRAINED_TRIGGERS = 4;

function timedDecoding(factory: DecodingContextFactory) {
  let spent = 0;
  let decodes = 0;
  const timed = async <T>(step: () => Promise<T> | T): Promise<T> => {
    const started = performance.now();
    try {
      return await step();
    } finally {
      spent += performance.now() - started;
    }
  };
  const timedFactory: DecodingContextFactory = (sampleRate) => {
    const started = performance.now();
    const context = factory(sampleRate);
    spent += performance.now() - started;
    return {
      decodeAudioData: (data) => {
        decodes++;
        return timed(() => context.decodeAudioData(data));
      },
      close: () => timed(() => context.close()),
    };
  };
  return {
    factory: timedFactory,
    take() {
      const taken = { ms: spent, decodes };
      spent = 0;
      decodes = 0;
      return taken;
    },
  };
}

// Records what the fake microphone plays for `ms`, as the page's recorder
// does. On a microphone the page's own streams leave closed: the fake device
// plays its file from the start when it opens.
async function record(ms: number): Promise<Blob> {
  const inputs = (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'audioinput');
  const unused = inputs.find((d) => d.deviceId !== 'default' && !/default/i.test(d.label));
  if (!unused) throw new Error('no second microphone to record from');
  const stream = await navigator.mediaDevices.getUserMedia(streamConstraints(unused.deviceId));
  const mimeType = RECORDER_MIME_TYPES.find((type) => MediaRecorder.isTypeSupported(type));
  const recorder = new MediaRecorder(stream, { mimeType, audioBitsPerSecond: AUDIO_BITS_PER_SECOND });
  const chunks: Blob[] = [];
  recorder.addEventListener('dataavailable', (event) => chunks.push(event.data));
  const stopped = new Promise((resolve) => recorder.addEventListener('stop', resolve));
  recorder.start();
  await new Promise((resolve) => setTimeout(resolve, ms));
  recorder.stop();
  await stopped;
  for (const track of stream.getTracks()) track.stop();
  return new Blob(chunks, { type: recorder.mimeType });
}

function servicesOverStorage(decoding: DecodingContextFactory = browserDecodingContext) {
  const services = createAppServices({ ...browserPlatform(), decoding });
  const road = dictationRoad({
    textCorrector: createTextCorrector(quiet),
    enhancer: createTranscriptionEnhancer(quiet),
    store: services.triggerStore,
    personalCorrector: services.personalCorrector,
  });
  return { services, road };
}

// Triggers and corrections trained with short spoken recordings, until the
// corrections record holds about as much as a user's. One correction takes
// any voice, so each transcript counts a use (and its record is kept up to date).
async function seed(training: Blob[]) {
  for (const key of [CORRECTIONS_KEY, TRIGGERS_KEY]) localStorage.removeItem(key);
  const { services } = servicesOverStorage();
  const store = services.triggerStore;
  for (const trigger of store.getAllTriggers()) store.deleteTrigger(trigger.id);
  const triggerIds = SNIPPETS.map((keyword, i) => store.addTrigger(keyword, snippetText(i)));
  // Trained triggers whose phrases the transcripts do not hold.
  for (let i = 0; i < TRAINED_TRIGGERS; i++) await store.addVoiceSample(triggerIds[10 + i], training[i % training.length]);
  const ids: string[] = [];
  for (const [i, name] of NAMES.entries()) {
    const added = await services.personalCorrector.addCorrection(name, 'names', i === 7 ? { confidenceThreshold: 0.001 } : {});
    if (!added.success) throw new Error(`could not add ${name}: ${added.error}`);
    ids.push(added.correctionId);
  }
  const size = () => (localStorage.getItem(CORRECTIONS_KEY) ?? '').length;
  for (let n = 0; size() < CORRECTIONS_CHARACTERS; n++) {
    await store.addPersonalCorrectionVoiceSample(ids[n % ids.length], training[n % training.length]);
  }
  return { correctionsCharacters: size(), triggersCharacters: (localStorage.getItem(TRIGGERS_KEY) ?? '').length };
}

// The chain of one 200-word transcript, `runs` times, each with a new copy
// of the recording (as each dictation brings its own), over services that
// loaded the seeded storage as the page does at start.
async function measure(recording: Blob, runs: number, words = 200) {
  const decoding = timedDecoding(browserDecodingContext);
  const { services, road } = servicesOverStorage(decoding.factory);
  const transcript = transcriptOf(words);
  const bytes = await recording.arrayBuffer();
  // Read already, as the transcription request reads it before the chain.
  const recorded = async () => {
    const copy = new Blob([bytes], { type: recording.type });
    await blobBytes(copy);
    return copy;
  };
  const dictate = (copy: Blob) => road.dictate(transcript, { language: 'en', recording: copy });
  const usesBefore = services.personalCorrector.getStats().totalUsageCount;
  const sample = await dictate(await recorded());
  for (let i = 0; i < 3; i++) await dictate(await recorded());
  decoding.take();
  const totals: number[] = [];
  const decodingMs: number[] = [];
  const decodes: number[] = [];
  for (let i = 0; i < runs; i++) {
    const copy = await recorded();
    const started = performance.now();
    await dictate(copy);
    totals.push(performance.now() - started);
    const taken = decoding.take();
    decodingMs.push(taken.ms);
    decodes.push(taken.decodes);
  }
  return {
    totals,
    decodingMs,
    decodes,
    usesPerTranscript: (services.personalCorrector.getStats().totalUsageCount - usesBefore) / (runs + 4),
    sample: sample.finalText.slice(0, 160),
    correctionsCharacters: (localStorage.getItem(CORRECTIONS_KEY) ?? '').length,
    stop: services.stop,
  };
}

const recordings = new Map<string, Blob>();

(globalThis as { __textChainBench?: unknown }).__textChainBench = {
  async record(name: string, ms: number) {
    const recording = await record(ms);
    recordings.set(name, recording);
    return recording.size;
  },
  seed: (names: string[]) => seed(names.map((name) => recordings.get(name)!)),
  async measure(name: string, runs: number) {
    const { stop, ...figures } = await measure(recordings.get(name)!, runs);
    stop();
    return figures;
  },
};
