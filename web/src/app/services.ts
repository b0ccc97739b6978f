// The page's services, made once by the app over the window's web storage,
// audio decoding, microphone, shell files and the bridge. Making them starts
// nothing; `start` opens the microphone streams and starts their timers, and
// `stop` ends them.
import { browserDecodingContext } from '../lib/audio/decoding';
import { shellFileAccess, type FileAccess } from '../lib/files';
import { browserMedia } from '../lib/media';
import { defaultStorage } from '../lib/storage';
import { realWhenIdle, type WhenIdleFn } from '../lib/timers';
import { createOrchestrator } from '../features/recording';
import { transcriptWarmUpSteps } from '../features/transcript';
import { createTriggerFiles } from '../features/triggers';
import { createDictationParts, type DictationPlatform } from './dictation-parts';
import { rehearseDictationRoad } from './road-rehearsal';

// What the services run over; a test hands in its own.
export interface Platform extends DictationPlatform {
  files: FileAccess;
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

// The dictation's parts, then the orchestrator over them and the trigger files.
export function createAppServices(platform: Platform = browserPlatform()) {
  const { storage, files } = platform;
  const parts = createDictationParts(platform);
  const { invoke, cacheService, grammarCorrector, transcriptionEnhancer, triggerStore, whisperClient, clipboardInjector } = parts;
  const orchestrator = createOrchestrator({
    whisperClient,
    injector: clipboardInjector,
    triggerStore,
    personalCorrector: parts.personalCorrector,
    cacheService,
    invoke,
    every: platform.every,
  });
  const { triggerExporter, triggerFileService } = createTriggerFiles({ storage, files, store: triggerStore });

  return {
    storage,
    files,
    ...parts,
    triggerExporter,
    triggerFileService,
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
      platform.whenIdle?.(rehearseDictationRoad);
    },
    stop() {
      orchestrator.stop();
      whisperClient.dispose();
      cacheService.dispose();
    },
  };
}

export type AppServices = ReturnType<typeof createAppServices>;
