// The parts a dictation's recording and text go through, made over a
// platform: the page's services are made of them, and so is the idle
// rehearsal of the road, over a platform of its own.
import type { DecodingContextFactory } from '../lib/audio/decoding';
import { createFingerprinter } from '../lib/audio/fingerprinter';
import { invoke as bridgeInvoke, type Invoke } from '../lib/bridge';
import { browserMedia, type MediaPlatform } from '../lib/media';
import type { KeyValueStorage } from '../lib/storage';
import type { EveryFn } from '../lib/timers';
import { createPersonalCorrector } from '../features/corrections';
import { createCacheService, createClipboardInjector, createNoiseReducer, createWhisperClient } from '../features/recording';
import { createGrammarCorrector, createTranscriptionEnhancer } from '../features/transcript';
import { createTriggerStore } from '../features/triggers';

export interface DictationPlatform {
  storage: KeyValueStorage;
  decoding: DecodingContextFactory;
  media?: MediaPlatform;
  invoke?: Invoke;
  every?: EveryFn;
}

type Log = (...args: unknown[]) => void;

// Where the services' lines go; the console unless told.
export interface ServiceLogs {
  log: Log;
  warn: Log;
  error: Log;
}

// Made in this order: grammar corrector, caches and noise reducer, trigger
// store, capture client, injector, personal corrector.
export function createDictationParts(platform: DictationPlatform, logs?: ServiceLogs) {
  const { storage, decoding } = platform;
  const invoke = platform.invoke ?? bridgeInvoke;
  const media = platform.media ?? browserMedia();

  const grammarCorrector = createGrammarCorrector({ ...logs });
  const cacheService = createCacheService({ every: platform.every, ...logs });
  const noiseReducer = createNoiseReducer({ createContext: decoding, ...logs });
  const transcriptionEnhancer = createTranscriptionEnhancer(logs?.log);

  const triggerStore = createTriggerStore({
    storage,
    fingerprinter: createFingerprinter({ createContext: decoding, audioCache: cacheService, error: logs?.error }),
    ...logs,
  });
  const whisperClient = createWhisperClient({
    invoke,
    media,
    storage,
    cacheService,
    noiseReducer,
    enhancer: transcriptionEnhancer,
    grammarCorrector,
    ...logs,
  });
  const clipboardInjector = createClipboardInjector({ invoke, ...logs });
  const personalCorrector = createPersonalCorrector(triggerStore, { error: logs?.error });
  return {
    invoke,
    media,
    grammarCorrector,
    cacheService,
    noiseReducer,
    transcriptionEnhancer,
    triggerStore,
    whisperClient,
    clipboardInjector,
    personalCorrector,
  };
}
