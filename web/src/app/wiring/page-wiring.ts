// The main page's wiring to the back end, run once per page load from the
// page script (not from a view's effect, which development mode runs twice):
// the start-up steps, the set-up that publishes the window functions and
// subscribes to the events, and the tear-down when the page goes away.
import { dictationNotice, EXTENDED_SAFETY_STOP_SECONDS, safetyStopNotice, type DictationNotice, type RecordingStateUpdate } from '../../features/recording';
import { errorText } from '../../lib/errors';
import { createBackendCalls } from './backend-calls';
import type { WiringContext } from './context';
import { createEventHandlers } from './event-handlers';
import { createHotkeyPaths } from './hotkey-paths';
import { createListenerSetup } from './listener-setup';
import { createMicrophoneList } from './microphones';
import { createPeriodicChecks } from './periodic-checks';
import { runStartupSteps } from './startup';

export function createPageWiring(ctx: WiringContext) {
  const { whisperClient, orchestrator, page, globals, log, warn } = ctx;
  const paths = createHotkeyPaths(ctx);
  const microphones = createMicrophoneList(ctx);
  const checks = createPeriodicChecks(ctx, paths);
  const events = createEventHandlers(ctx, paths);
  const recordingIndication = (update: Pick<RecordingStateUpdate, 'isRecording'>) => page.store.set({ recording: update.isRecording });
  const listeners = createListenerSetup(ctx, {
    paths,
    events,
    refreshMicrophones: microphones.refreshMicrophones,
    recordingIndication,
  });
  const backend = createBackendCalls(ctx, paths);
  let started = false;
  const stops: (() => void)[] = [];

  function start(): void {
    if (started) return;
    started = true;
    // Every dictation that ends without its text in the user's window says
    // what happened; the result was already shown as transcribed.
    const show = (notice: DictationNotice | undefined) => {
      if (notice) page.showNotification(notice.message, notice.type);
    };
    // A dictation's end notice also reaches a user whose main window is hidden
    // (the back end knows whether it is): once per dictation, as it ends.
    const tellOutside = (notice: DictationNotice | undefined) => {
      if (!notice) return;
      ctx.invoke('notify_dictation_end', { message: notice.message }).catch((failure: unknown) => {
        warn('⚠️ Could not hand the dictation notice on as a notification:', errorText(failure) ?? failure);
      });
    };
    stops.push(
      orchestrator.onDictationEnded((end) => {
        const notice = dictationNotice(end, EXTENDED_SAFETY_STOP_SECONDS);
        show(notice);
        tellOutside(notice);
      }),
    );
    stops.push(orchestrator.onSafetyStop((stop) => show(safetyStopNotice(stop, EXTENDED_SAFETY_STOP_SECONDS))));

    runStartupSteps(ctx, microphones.refreshMicrophones);
    whisperClient.onRecordingStateChange(recordingIndication);
    stops.push(checks.start());
    if (ctx.zoom) stops.push(ctx.zoom.installShortcuts());
    stops.push(
      ctx.media.onDeviceChange(() => {
        log('🔄 Media devices changed, updating microphone list');
        whisperClient.refreshAudioStreams();
        void microphones.refreshMicrophones();
      }),
    );

    if (globals.dorvaLintInitialized) {
      warn('⚠️ Dorvalint already initialized, skipping duplicate initialization');
      return;
    }
    globals.dorvaLintInitialized = true;
    ctx.zoom?.applyStoredZoom();
    globals.setupEventListeners = listeners.setupEventListeners;
    void listeners.setupEventListeners();
    log('🚀 Setting up direct command handler for event fallback');
    globals.handleDirectTranscriptionTrigger = backend.handleDirectTranscriptionTrigger;
    globals.handleBackendTranscriptionComplete = backend.handleBackendTranscriptionComplete;
    globals.recoverEventListeners = listeners.recoverEventListeners;
    globals.eventSystemHealthy = true;
    globals.dorvaLintMicrophonePool = () => whisperClient.getPerformanceStats().pool;
  }

  function teardown(): void {
    listeners.teardown();
    try {
      whisperClient.dispose();
    } catch (failure) {
      warn('Warning: Failed to dispose WhisperClient:', failure);
    }
    globals.dorvaLintInitialized = false;
    delete globals.setupEventListeners;
    delete globals.handleDirectTranscriptionTrigger;
    delete globals.handleBackendTranscriptionComplete;
    delete globals.recoverEventListeners;
    delete globals.eventSystemHealthy;
    delete globals.dorvaLintMicrophonePool;
    log('🧹 Dorvalint cleanup complete, initialization flag reset');
    for (const stop of stops.splice(0)) stop();
    started = false;
  }

  return {
    start,
    teardown,
    // For the views: the Record tab reloads the hotkey, the settings list the microphones.
    refreshMicrophones: microphones.refreshMicrophones,
    checkHotkeyRegistration: checks.checkHotkeyRegistration,
    handleHotkeyStartRecording: paths.handleHotkeyStartRecording,
    handleHotkeyStopAndPaste: paths.handleHotkeyStopAndPaste,
  };
}

export type PageWiring = ReturnType<typeof createPageWiring>;
