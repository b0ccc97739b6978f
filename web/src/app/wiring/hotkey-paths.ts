// The page's start and stop of a hotkey recording, and what it does with each
// announced result. The orchestrator's and the capture client's guards decide
// whether work is done; these paths keep the indications and the popups right.
import { errorText } from '../../lib/errors';
import { dictationLogLine } from '../../features/recording';
import type { WiringContext } from './context';
import { createResultIndications } from './result-indications';

export const START_GUARD_MS = 500;

export function createHotkeyPaths(ctx: WiringContext) {
  const { orchestrator, page, invoke, globals, now, log, warn, error } = ctx;
  const { store } = page;
  const { updatePopupState, hidePopups, handleProcessingResult } = createResultIndications({ page, invoke, log, warn });

  // Recording and processing off, popup not shown.
  function resetIndications(change: string): void {
    page.resetIndications();
    log(`📊 Popup state updated: ${change} -> false`);
  }

  // A press the page could not or would not record for still opened an
  // operation in the back end: close it, or every later press is ignored.
  async function closeBackendOperation(): Promise<void> {
    try {
      await invoke('complete_transcription_operation');
    } catch (failure) {
      error('❌ Failed to close the back end operation:', errorText(failure) ?? failure);
    }
  }

  async function handleHotkeyStartRecording(): Promise<void> {
    log('🎤 Starting hotkey recording...');
    const time = now();
    if (time - (globals.lastHotkeyStartTime ?? 0) < START_GUARD_MS) {
      log('🛑 DEBOUNCE: Ignoring duplicate start recording call within 500ms');
      return;
    }
    globals.lastHotkeyStartTime = time;
    store.set({ processing: false });
    try {
      log('🚀 Backend already showing popup, starting recording directly...');
      let outcome;
      try {
        outcome = await orchestrator.startHotkeyRecording();
      } catch (failure) {
        error('❌ Recording failed:', failure);
        await hidePopups('hide_recording_failed');
        throw failure;
      }
      if (outcome === 'refused') {
        warn('⚠️ Recording start refused, closing the back end operation of this press');
        await closeBackendOperation();
        await hidePopups('start_refused');
        return;
      }
      updatePopupState(true, 'show_recording');
      log('✅ Hotkey recording started');
    } catch (failure) {
      error('❌ Failed to start hotkey recording:', failure);
      store.set({ processing: false });
      updatePopupState(false, 'start_error');
      await closeBackendOperation();
      await hidePopups('start_error');
      page.showNotification('Failed to start recording', 'error');
    }
  }

  async function handleHotkeyStopAndPaste(): Promise<void> {
    // A direct trigger or an emergency event during the page's own stop-and-paste:
    // that run finishes the recording and sets the indications itself.
    if (orchestrator.getStatus().isProcessing) {
      log('⏳ Stop-and-paste already under way - nothing more to do');
      return;
    }
    log('🛑 Stopping hotkey recording and pasting...');
    store.set({ processing: true });
    try {
      const outcome = await orchestrator.stopHotkeyRecordingAndPaste();
      log('📊 FINAL PERFORMANCE STATS:', orchestrator.getPerformanceStats());
      // Only a paste that happened is logged as one.
      (outcome.kind === 'pasted' || outcome.kind === 'voice-command' || outcome.kind === 'left-alone' ? log : warn)(dictationLogLine(outcome));
      // Nothing announced and nothing left to process (a stop that found no
      // recording, a recording without text): the indication goes off now.
      if (!orchestrator.getStatus().isProcessing) store.set({ processing: false });
    } catch (failure) {
      error('❌ Failed to stop and paste:', failure);
      resetIndications('stop_error');
      await hidePopups('stop_error');
      page.showNotification('Failed to process recording', 'error');
    }
  }

  return {
    handleHotkeyStartRecording,
    handleHotkeyStopAndPaste,
    handleProcessingResult,
    updatePopupState,
    resetIndications,
    hidePopups,
  };
}

export type HotkeyPaths = ReturnType<typeof createHotkeyPaths>;
