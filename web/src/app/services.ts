// The page's single text-pipeline services, created when the page script
// loads, over the window's web storage, audio decoding and shell files.
import { createCacheService } from './caches/cache-service';
import { createNoiseReducer } from './caches/noise-reducer';
import { createPersonalCorrector } from './corrections/personal-corrector';
import { createGrammarCorrector } from './enhancer/grammar-corrector';
import { createTranscriptionEnhancer } from './enhancer/enhancer';
import { browserDecodingContext } from './platform/audio';
import { shellFileAccess } from './platform/shell-files';
import { defaultStorage } from './platform/storage';
import { createBackups } from './trigger-files/backups';
import * as exportFormat from './trigger-files/export-format';
import { createTriggerFileService } from './trigger-files/trigger-file-service';
import { createFingerprinter } from './triggers/fingerprinter';
import { createTriggerStore } from './triggers/trigger-store';

const storage = defaultStorage();

export const cacheService = createCacheService();
export const noiseReducer = createNoiseReducer();
export const transcriptionEnhancer = createTranscriptionEnhancer();
export const grammarCorrector = createGrammarCorrector();

export const triggerStore = createTriggerStore({
  storage,
  fingerprinter: createFingerprinter({ createContext: browserDecodingContext, audioCache: cacheService }),
});
export const personalCorrector = createPersonalCorrector(triggerStore);

const backups = createBackups({ storage });
export const triggerExporter = { ...exportFormat, ...backups };
export const triggerFileService = createTriggerFileService({ files: shellFileAccess(), store: triggerStore, backups });

// The names the rest of the page reaches the shared instances by.
export const CacheService = { getInstance: () => cacheService };
export const LLMCorrector = { getInstance: () => grammarCorrector };
export const enhanceTranscription = transcriptionEnhancer.enhanceTranscription;
