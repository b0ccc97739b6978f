// A dictation's road from the stop of its recording to the paste, run over
// sample words while the page is idle, so that the first dictation of a
// session is as quick on it as the next: the engine compiles a function at its
// first call, works out its source positions at its first console line, and
// optimises it once it has run long enough for the kinds of values it has
// seen; a first dictation waited for all of that between the speech engine's
// answer and the paste. The engine optimises the road's small helpers, which
// run many times a dictation, only after a few dozen dictations' worth of
// calls: with eight or twenty-four runs the first two dictations were still
// slower than the next. The page runs it REHEARSALS times, each in a quiet
// moment of its own (about 5 ms each once warm). Each run is made of the
// page's own parts, new ones over their own memory and a back end that
// answers the speech request with the sample and takes every other command
// without passing it on, and the page's own answer to a result over a page
// state no view draws: nothing is pasted, kept, logged or marked.
import type { Invoke } from '../lib/bridge';
import type { DecodingContextFactory } from '../lib/audio/decoding';
import { createFingerprinter } from '../lib/audio/fingerprinter';
import type { MediaPlatform } from '../lib/media';
import { createMemoryStorage } from '../lib/storage';
import { createPersonalCorrector } from '../features/corrections';
import { createCacheService, createClipboardInjector, createNoiseReducer, createTextRoad, createWhisperClient } from '../features/recording';
import { createGrammarCorrector, createTranscriptionEnhancer } from '../features/transcript';
import { createTriggerStore } from '../features/triggers';
import { createPageState } from './page-state';
import { createResultIndications } from './wiring/result-indications';

export const REHEARSAL_WORDS = 'we will meet at the office tomorrow morning and then drive to the station together';
export const REHEARSALS = 64;
// About what the recorder gives for a few seconds of speech, in bytes like
// its bytes: the engine optimises for the values it has seen, and zeros, or a
// length that divides evenly, would not be what a recording brings.
const RECORDING_BYTES = 50_021;

// Writes nothing, but asks where it was called from, as the console does for
// each line, so the engine works out those places now.
const silent = (): void => {
  void new Error().stack;
};
const unmarked = (): void => {};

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
  const storage = createMemoryStorage();
  const cacheService = createCacheService(logs);
  const triggerStore = createTriggerStore({
    storage,
    fingerprinter: createFingerprinter({ createContext: noDecoding, audioCache: cacheService, error: silent }),
    ...logs,
  });
  const whisperClient = createWhisperClient({
    invoke: rehearsalBackEnd,
    media: noMedia,
    storage,
    cacheService,
    noiseReducer: createNoiseReducer({ createContext: noDecoding, ...logs }),
    enhancer: createTranscriptionEnhancer(silent),
    grammarCorrector: createGrammarCorrector(logs),
    mark: unmarked,
    ...logs,
  });
  const recording = new Blob([crypto.getRandomValues(new Uint8Array(RECORDING_BYTES))], { type: 'audio/webm;codecs=opus' });
  const road = createTextRoad({
    capture: {
      stopRecording: async () => recording,
      transcribe: whisperClient.transcribe,
      getLastRecordingBlob: whisperClient.getLastRecordingBlob,
      getNoiseReductionSettings: whisperClient.getNoiseReductionSettings,
      getServiceMode: whisperClient.getServiceMode,
    },
    triggerStore,
    personalCorrector: createPersonalCorrector(triggerStore, { error: silent }),
    injector: createClipboardInjector({ invoke: rehearsalBackEnd, mark: unmarked, ...logs }),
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
