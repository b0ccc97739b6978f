// The page's subscription to the back end: a connection test that waits for
// the bridge, the popup clean-up and state reset, then the ten events. Run
// once at set-up, again by a direct call or by the recovery.
import { errorText } from '../../lib/errors';
import type { EventName, Unlisten } from '../../lib/bridge';
import { PAGE_RESULT_SOURCE, type WiringContext } from './context';
import type { createEventHandlers } from './event-handlers';
import type { HotkeyPaths } from './hotkey-paths';

export const CONNECTION_ATTEMPTS = 5;
export const CONNECTION_RETRY_MS = 1000;
// A call the bridge never answers (its channel never came up) counts as failed.
export const CONNECTION_ATTEMPT_LIMIT_MS = 3000;
export const NOT_CONNECTED_NOTICE = 'Cannot reach the Dorvalint back end - the hotkey will not work until the page is reloaded';

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export interface ListenerSetupParts {
  paths: HotkeyPaths;
  events: ReturnType<typeof createEventHandlers>;
  refreshMicrophones: () => Promise<void>;
  recordingIndication: (update: { isRecording: boolean }) => void;
}

export function createListenerSetup(ctx: WiringContext, parts: ListenerSetupParts) {
  const { orchestrator, whisperClient, page, invoke, listen, globals, log, warn, error } = ctx;
  let unlisteners: Unlisten[] = [];

  function withinLimit<T>(call: Promise<T>): Promise<T> {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error('no answer from the back end')), CONNECTION_ATTEMPT_LIMIT_MS);
    });
    return Promise.race([call, limit]).finally(() => clearTimeout(timer));
  }

  // The bridge may still be coming up when the page starts: a few tries about a second apart.
  async function connectionTest(): Promise<boolean> {
    for (let attempt = 1; attempt <= CONNECTION_ATTEMPTS; attempt++) {
      try {
        const recording = await withinLimit(invoke('is_recording'));
        log('🔗 Bridge connection test: is_recording answered', recording);
        return true;
      } catch (failure) {
        warn(`⚠️ Bridge connection test ${attempt}/${CONNECTION_ATTEMPTS} failed:`, errorText(failure) ?? failure);
        if (attempt < CONNECTION_ATTEMPTS) await sleep(CONNECTION_RETRY_MS);
      }
    }
    error('❌ Bridge connection test failed; not subscribing to back-end events');
    page.showNotification(NOT_CONNECTED_NOTICE, 'error');
    return false;
  }

  function stopListening(failureLine: string): void {
    for (const unlisten of unlisteners) {
      try {
        unlisten();
      } catch (failure) {
        warn(failureLine, failure);
      }
    }
    unlisteners = [];
  }

  function guarded(name: string, handler: (payload: unknown) => unknown) {
    return (payload: unknown) => {
      try {
        const answer = handler(payload);
        if (answer instanceof Promise) answer.catch((failure) => error(`❌ Handling "${name}" failed:`, failure));
      } catch (failure) {
        error(`❌ Handling "${name}" failed:`, failure);
      }
    };
  }

  async function setupEventListeners(): Promise<void> {
    try {
      if (unlisteners.length > 0) stopListening('Warning: Failed to unlisten during re-init:');
      log('🚀 Dorvalint frontend initializing...');
      orchestrator.onProcessingResult(parts.paths.handleProcessingResult, PAGE_RESULT_SOURCE);
      whisperClient.onRecordingStateChange(parts.recordingIndication);
      log('📋 Orchestrator status:', orchestrator.getStatus());
      await parts.refreshMicrophones();
    } catch (failure) {
      error('❌ Failed to initialize Dorvalint:', failure);
      return;
    }
    if (!(await connectionTest())) return;
    try {
      await invoke('cleanup_popups');
    } catch (failure) {
      warn('⚠️ Failed to cleanup popups:', errorText(failure) ?? failure);
    }
    try {
      await invoke('reset_global_state');
    } catch (failure) {
      warn('⚠️ Failed to reset global state:', errorText(failure) ?? failure);
    }
    const subscribed: Unlisten[] = [];
    for (const entry of parts.events.handlers) {
      // Each entry pairs a name with its own payload's handler; the list loses that pairing.
      const [name, handler] = entry as [EventName, (payload: unknown) => unknown];
      try {
        subscribed.push(await listen(name, guarded(name, handler)));
      } catch (failure) {
        error(`❌ Failed to subscribe to "${name}":`, failure);
        return;
      }
    }
    unlisteners = subscribed;
    globals.dorvaLintUnlisteners = subscribed;
    log('✅ Event listeners successfully set up');
    log('🎯 Dorvalint features: hotkey recording, transcription, trigger phrases, voice commands, personal corrections');
    log('💡 Usage: Press Ctrl+Alt+V to start recording!');
  }

  async function recoverEventListeners(): Promise<void> {
    log('🔄 EVENT RECOVERY: Attempting to recover broken event listeners');
    try {
      stopListening('⚠️ EVENT RECOVERY: Failed to cleanup listener:');
      globals.dorvaLintUnlisteners = [];
      await sleep(100);
      if (typeof globals.setupEventListeners !== 'function') throw new Error('setupEventListeners function not available');
      await globals.setupEventListeners();
      globals.eventSystemHealthy = true;
      page.showNotification('Event system recovered', 'info');
    } catch (failure) {
      error('❌ EVENT RECOVERY: Failed to recover event listeners:', failure);
      globals.eventSystemHealthy = false;
      throw failure;
    }
  }

  return {
    setupEventListeners,
    recoverEventListeners,
    teardown: () => stopListening('Warning: Failed to unlisten:'),
  };
}
