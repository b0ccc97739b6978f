// The two functions the back end calls by script in the main window: its
// direct trigger when the stop event went unanswered, and its report after it
// transcribed and pasted a recording itself.
import { errorText } from '../../lib/errors';
import type { BackendCompletionNotice, WiringContext } from './context';
import type { HotkeyPaths } from './hotkey-paths';

export function createBackendCalls(ctx: WiringContext, paths: HotkeyPaths) {
  const { page, invoke, globals, log, warn, error } = ctx;

  async function handleDirectTranscriptionTrigger(): Promise<void> {
    log('🚀 DIRECT COMMAND: handleDirectTranscriptionTrigger called by backend');
    log('🔧 DIRECT COMMAND: Executing handleHotkeyStopAndPaste directly');
    await paths.handleHotkeyStopAndPaste();
    log('✅ DIRECT COMMAND: Direct transcription completed successfully');
    globals.eventSystemHealthy = true;
  }

  async function handleBackendTranscriptionComplete(notice?: BackendCompletionNotice): Promise<void> {
    try {
      log('🔔 BACKEND NOTIFICATION: Backend transcription completed:', notice);
      if (!notice || typeof notice !== 'object') throw new Error('no completion notice');
      paths.resetIndications('backend_completion');
      try {
        await invoke('hide_recording_popup_v2_debug');
      } catch (failure) {
        warn('⚠️ BACKEND NOTIFICATION: Failed to hide popup:', errorText(failure) ?? failure);
      }
      const text = typeof notice.text === 'string' ? notice.text : '';
      page.showNotification(notice.success === true && text ? `Backend transcription completed: "${text}"` : 'Backend transcription completed', 'success');
      globals.eventSystemHealthy = true;
      log('✅ BACKEND NOTIFICATION: Frontend state synchronized after backend transcription');
    } catch (failure) {
      error('❌ BACKEND NOTIFICATION: Failed to handle backend completion:', failure);
      page.store.set({ recording: false, processing: false });
      page.showNotification('Backend transcription completed with errors', 'error');
    }
  }

  return { handleDirectTranscriptionTrigger, handleBackendTranscriptionComplete };
}
