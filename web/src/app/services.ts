// The page's services, made once by the app over the window's web storage,
// audio decoding and shell files. Making them starts nothing; `start` starts
// their timers and `stop` ends them.
import { browserDecodingContext, type DecodingContextFactory } from '../lib/audio/decoding';
import { createFingerprinter } from '../lib/audio/fingerprinter';
import { shellFileAccess, type FileAccess } from '../lib/files';
import { defaultStorage, type KeyValueStorage } from '../lib/storage';
import type { EveryFn } from '../lib/timers';
import { createPersonalCorrector } from '../features/corrections';
import { createCacheService, createNoiseReducer } from '../features/recording';
import { createGrammarCorrector, createTranscriptionEnhancer } from '../features/transcript';
import { createTriggerFiles, createTriggerStore } from '../features/triggers';

// What the services run over; a test hands in its own.
export interface Platform {
  storage: KeyValueStorage;
  decoding: DecodingContextFactory;
  files: FileAccess;
  every?: EveryFn;
}

export function browserPlatform(): Platform {
  return { storage: defaultStorage(), decoding: browserDecodingContext, files: shellFileAccess() };
}

export function createAppServices(platform: Platform = browserPlatform()) {
  const { storage, decoding, files } = platform;

  const cacheService = createCacheService({ every: platform.every });
  const noiseReducer = createNoiseReducer({ createContext: decoding });
  const transcriptionEnhancer = createTranscriptionEnhancer();
  const grammarCorrector = createGrammarCorrector();

  const triggerStore = createTriggerStore({
    storage,
    fingerprinter: createFingerprinter({ createContext: decoding, audioCache: cacheService }),
  });
  const personalCorrector = createPersonalCorrector(triggerStore);
  const { triggerExporter, triggerFileService } = createTriggerFiles({ storage, files, store: triggerStore });

  return {
    storage, files,
    cacheService, noiseReducer, transcriptionEnhancer, grammarCorrector,
    triggerStore, personalCorrector, triggerExporter, triggerFileService,
    // The names the rest of the page reaches the shared instances by.
    CacheService: { getInstance: () => cacheService },
    LLMCorrector: { getInstance: () => grammarCorrector },
    enhanceTranscription: transcriptionEnhancer.enhanceTranscription,
    start: () => cacheService.start(),
    stop: () => cacheService.dispose(),
  };
}

export type AppServices = ReturnType<typeof createAppServices>;
