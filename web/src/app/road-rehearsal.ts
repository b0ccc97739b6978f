// A dictation's road from the stop of its recording to the paste, run once
// over sample words while the page is idle, so that the first dictation of a
// session is about as quick on it as the next: the engine compiles a function
// at its first call and works out its source positions at its first console
// line, and a first dictation waited for that between the speech engine's
// answer and the paste (its text pipeline took 7 ms more than a warm one's
// without the run, 1.5 ms with it; 64 runs brought it no lower). The run is
// made of the page's own dictation parts, new ones over their own memory and
// a back end that answers the speech request with the sample and takes every
// other command without passing it on, and the page's own answer to a result
// over a page state no view draws: nothing is pasted, kept or logged. Its
// marks of the road are cleared by the next press, as any dictation's are.
import type { Invoke } from '../lib/bridge';
import type { DecodingContextFactory } from '../lib/audio/decoding';
import type { MediaPlatform } from '../lib/media';
import { createMemoryStorage } from '../lib/storage';
import { createTextRoad } from '../features/recording';
import { createDictationParts } from './dictation-parts';
import { createPageState } from './page-state';
import { createResultIndications } from './wiring/result-indications';

export const REHEARSAL_WORDS = 'we will meet at the office tomorrow morning and then drive to the station together';
// About what the recorder gives for a few seconds of speech, in bytes like
// its bytes: the engine optimises for the values it has seen, and zeros, or a
// length that divides evenly, would not be what a recording brings.
const RECORDING_BYTES = 50_021;

// Writes nothing, but asks where it was called from, as the console does for
// each line, so the engine works out those places now.
const silent = (): void => {
  void new Error().stack;
};

const rehearsalBackEnd = ((command: string) =>
  Promise.resolve(command === 'transcribe_audio_persistent' ? JSON.stringify({ text: REHEARSAL_WORDS, language: 'en' }) : null)) as Invoke;

// The road needs neither a microphone nor a decoder: no stream is opened, and
// no sample words name a trigger trained by voice.
const noDecoding: DecodingContextFactory = () => {
  throw new Error('a rehearsal decodes nothing');
};
const noMedia: MediaPlatform = {
  getUserMedia: () => Promise.reject(new Error('a rehearsal records nothing')),
  isTypeSupported: () => false,
  createRecorder: () => {
    throw new Error('a rehearsal records nothing');
  },
  enumerateDevices: async () => [],
  onDeviceChange: () => () => {},
};

export async function rehearseDictationRoad(): Promise<void> {
  const logs = { log: silent, warn: silent, error: silent };
  const parts = createDictationParts({ storage: createMemoryStorage(), decoding: noDecoding, media: noMedia, invoke: rehearsalBackEnd }, logs);
  const recording = new Blob([crypto.getRandomValues(new Uint8Array(RECORDING_BYTES))], { type: 'audio/webm;codecs=opus' });
  const road = createTextRoad({
    capture: { ...parts.whisperClient, stopRecording: async () => recording },
    triggerStore: parts.triggerStore,
    personalCorrector: parts.personalCorrector,
    injector: parts.clipboardInjector,
    invoke: rehearsalBackEnd,
    currentOperationId: () => undefined,
    now: Date.now,
    random: Math.random,
    ...logs,
  });
  // The page's own answer to a result, which runs right before the paste,
  // over a page state no view draws.
  const indications = createResultIndications({ page: createPageState(), invoke: rehearsalBackEnd, log: silent, warn: silent });
  road.results.onProcessingResult(indications.handleProcessingResult, 'rehearsal');
  await road.stopAndPaste(undefined, undefined);
}
