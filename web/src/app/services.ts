// The page's services, made once by the app over the window's web storage,
// audio decoding, microphone, shell files and the bridge. Making them starts
// nothing; `start` opens the microphone streams and starts their timers, and
// `stop` ends them.
import { browserDecodingContext, type DecodingContextFactory } from '../lib/audio/decoding';
import { createFingerprinter } from '../lib/audio/fingerprinter';
import { invoke as bridgeInvoke, type Invoke } from '../lib/bridge';
import { shellFileAccess, type FileAccess } from '../lib/files';
import { browserMedia, type MediaPlatform } from '../lib/media';
import { defaultStorage, type KeyValueStorage } from '../lib/storage';
import { realWhenIdle, type EveryFn, type WhenIdleFn } from '../lib/timers';
import { createPersonalCorrector } from '../features/corrections';
import { createCacheService, createClipboardInjector, createNoiseReducer, createOrchestrator, createWhisperClient } from '../features/recording';
import { createGrammarCorrector, createTranscriptionEnhancer, transcriptWarmUpSteps } from '../features/transcript';
import { createTriggerFiles, createTriggerStore } from '../features/triggers';
import { REHEARSALS, rehearseDictationRoad } from './road-rehearsal';

// What the services run over; a test hands in its own.
export interface Platform {
  storage: KeyValueStorage;
  decoding: DecodingContextFactory;
  files: FileAccess;
  media?: MediaPlatform;
  invoke?: Invoke;
  every?: EveryFn;
  // Where work that can wait for the page's first view runs; without it, that work is done on first use.
  whenIdle?: WhenIdleFn;
}

export function browserPlatform(): Platform {
  return {
    storage: defaultStorage(),
    decoding: browserDecodingContext,
    files: shellFileAccess(),
    media: browserMedia(),
    whenIdle: realWhenIdle,
  };
}

// Made in this order: grammar corrector, caches and noise reducer, trigger
// store, capture client, injector, personal corrector, orchestrator.
export function createAppServices(platform: Platform = browserPlatform()) {
  const { storage, decoding, files } = platform;
  const invoke = platform.invoke ?? bridgeInvoke;
  const media = platform.media ?? browserMedia();

  const grammarCorrector = createGrammarCorrector();
  const cacheService = createCacheService({ every: platform.every });
  const noiseReducer = createNoiseReducer({ createContext: decoding });
  const transcriptionEnhancer = createTranscriptionEnhancer();

  const triggerStore = createTriggerStore({
    storage,
    fingerprinter: createFingerprinter({ createContext: decoding, audioCache: cacheService }),
  });
  const whisperClient = createWhisperClient({
    invoke,
    media,
    storage,
    cacheService,
    noiseReducer,
    enhancer: transcriptionEnhancer,
    grammarCorrector,
  });
  const clipboardInjector = createClipboardInjector({ invoke });
  const personalCorrector = createPersonalCorrector(triggerStore);
  const orchestrator = createOrchestrator({
    whisperClient,
    injector: clipboardInjector,
    triggerStore,
    personalCorrector,
    cacheService,
    invoke,
    every: platform.every,
  });
  const { triggerExporter, triggerFileService } = createTriggerFiles({ storage, files, store: triggerStore });

  return {
    storage,
    files,
    invoke,
    media,
    cacheService,
    noiseReducer,
    transcriptionEnhancer,
    grammarCorrector,
    triggerStore,
    personalCorrector,
    triggerExporter,
    triggerFileService,
    whisperClient,
    clipboardInjector,
    orchestrator,
    // The names the rest of the page reaches the shared instances by.
    CacheService: { getInstance: () => cacheService },
    LLMCorrector: { getInstance: () => grammarCorrector },
    enhanceTranscription: transcriptionEnhancer.enhanceTranscription,
    start() {
      cacheService.start();
      whisperClient.start();
      orchestrator.start();
      // The clean-up's patterns are compiled and run after the first view, not
      // before it, and still well before a first transcript needs them; then
      // the rest of a dictation's road from the recording's stop to the paste.
      for (const step of transcriptWarmUpSteps()) platform.whenIdle?.(step);
      for (let i = 0; i < REHEARSALS; i++) platform.whenIdle?.(rehearseDictationRoad);
    },
    stop() {
      orchestrator.stop();
      whisperClient.dispose();
      cacheService.dispose();
    },
  };
}

export type AppServices = ReturnType<typeof createAppServices>;
