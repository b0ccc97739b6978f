// What the page shows of a dictation's result and of the popups: the
// indications and the notice written as the result comes, and the popups
// hidden. Made once for the page and once for the idle rehearsal of the
// road, over a page state of the rehearsal's own.
import { errorText } from '../../lib/errors';
import type { Invoke } from '../../lib/bridge';
import type { ProcessingResult } from '../../features/recording';
import type { PageStateService } from '../page-state';
import type { Log } from './context';

export interface ResultIndicationsDeps {
  page: PageStateService;
  invoke: Invoke;
  log: Log;
  warn: Log;
}

export function createResultIndications({ page, invoke, log, warn }: ResultIndicationsDeps) {
  const { store } = page;

  function updatePopupState(shown: boolean, change: string): void {
    log(`📊 Popup state updated: ${change} -> ${shown}`);
    store.set({ popupShown: shown });
  }

  async function hidePopups(change: string): Promise<boolean> {
    try {
      await invoke('hide_recording_popup_v2_debug');
      updatePopupState(false, change);
      return true;
    } catch (failure) {
      warn('⚠️ Failed to hide popup:', errorText(failure) ?? failure);
      updatePopupState(false, `${change}_error`);
      return false;
    }
  }

  // Called right before the result's paste: the page has the result at once,
  // and its views, which draw as soon as they are told, are told after the
  // paste command has gone out, so that the paste does not wait for them.
  function handleProcessingResult(result: ProcessingResult): Promise<boolean> {
    log('✅ Adding new activity:', result.finalText);
    store.setQuietly({ lastTranscription: result.finalText, recording: false, processing: false });
    const notice = result.triggerUsed ? `Trigger activated: ${result.triggerUsed.keyword}` : 'Text transcribed successfully';
    page.showNotification(notice, 'success', true);
    return hidePopups('processing_complete');
  }

  return { updatePopupState, hidePopups, handleProcessingResult };
}

export type ResultIndications = ReturnType<typeof createResultIndications>;
