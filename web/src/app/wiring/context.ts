// What the page's wiring to the back end works with: the services it drives,
// the indications store, the bridge, the window it publishes its functions
// on, and the log. The app hands in the real ones, a test its fakes.
import type { Invoke, Listen, Unlisten } from '../../lib/bridge';
import type { MediaPlatform } from '../../lib/media';
import type { KeyValueStorage } from '../../lib/storage';
import type { DorvalintOrchestrator, WhisperClient } from '../../features/recording';
import type { PageStateService } from '../page-state';

export type Log = (...args: unknown[]) => void;
export type { Listen };

// A notice the back end sends after it transcribed and pasted a recording itself.
export interface BackendCompletionNotice {
  success: boolean;
  text: string;
  source: string;
}

// The functions and flags the page publishes on its window object.
export interface PageGlobals {
  dorvaLintInitialized?: boolean;
  dorvaLintUnlisteners?: Unlisten[];
  setupEventListeners?: () => Promise<void>;
  recoverEventListeners?: () => Promise<void>;
  handleDirectTranscriptionTrigger?: () => Promise<void>;
  handleBackendTranscriptionComplete?: (notice?: BackendCompletionNotice) => Promise<void>;
  eventSystemHealthy?: boolean;
  lastHotkeyStartTime?: number;
  triggerAggressivePolling?: () => unknown;
  // A read-only look at the microphone pool (its ready recorders and the
  // pre-warmed stream), for a check from the debugging connection.
  dorvaLintMicrophonePool?: () => MicrophonePoolStats;
}

export type MicrophonePoolStats = ReturnType<WhisperClient['getPerformanceStats']>['pool'];

// Optional hooks of the views: the stored zoom level and its key shortcuts.
export interface ZoomHooks {
  applyStoredZoom(): void;
  installShortcuts(): () => void;
}

export interface WiringContext {
  whisperClient: WhisperClient;
  orchestrator: DorvalintOrchestrator;
  storage: KeyValueStorage;
  page: PageStateService;
  invoke: Invoke;
  listen: Listen;
  media: MediaPlatform;
  globals: PageGlobals;
  zoom?: ZoomHooks;
  now: () => number;
  log: Log;
  warn: Log;
  error: Log;
}

// The source name the page registers its result listener under, so a
// repeated set-up replaces it.
export const PAGE_RESULT_SOURCE = 'dorvalint-page';
