// What the page does with each of the ten back-end events, in subscription
// order. "start-recording", "stop-and-paste" and "emergency-transcription-needed"
// share one 100 ms guard against the same press or release arriving twice.
import type { EventName, EventPayload, RestartNotice } from '../../lib/bridge';
import { confirmDialog } from '../../lib/dialogs';
import { errorText } from '../../lib/errors';
import { markRoad } from '../../lib/road-marks';
import type { WiringContext } from './context';
import type { HotkeyPaths } from './hotkey-paths';

export const EVENT_GUARD_MS = 100;

// One event's handler, typed by the event's payload.
export type EventHandler = { [K in EventName]: [K, (payload: EventPayload<K>) => unknown] }[EventName];

function on<K extends EventName>(name: K, handler: (payload: EventPayload<K>) => unknown): EventHandler {
  return [name, handler] as unknown as EventHandler;
}

export function restartQuestion(notice: RestartNotice | null | undefined): string {
  const title = notice?.title || 'Dorvalint Restart Required';
  const message = notice?.message || 'Dorvalint needs to restart to prevent issues.';
  return `${title}\n\n${message}\n\nRestart now? (Click OK to restart, Cancel to continue)`;
}

export function createEventHandlers(ctx: WiringContext, paths: HotkeyPaths) {
  const { page, invoke, globals, now, log, warn, error } = ctx;
  let lastAcceptedEvent = 0;
  let guardUsed = false;

  // True when the event passes the shared guard (and its time is taken).
  function passesGuard(dropLine: string): boolean {
    const time = now();
    if (guardUsed && time - lastAcceptedEvent < EVENT_GUARD_MS) {
      log(dropLine);
      return false;
    }
    guardUsed = true;
    lastAcceptedEvent = time;
    return true;
  }

  const aggressivePolling = () => {
    if (typeof globals.triggerAggressivePolling === 'function') globals.triggerAggressivePolling();
  };

  // The page's confirmation goes through the shell as a dialog that does not
  // hold up the page, so hotkey events are still taken while it is open.
  async function askRestart(notice: RestartNotice | null): Promise<void> {
    let restart = false;
    try {
      restart = await confirmDialog(invoke, restartQuestion(notice));
    } catch (failure) {
      error('❌ Restart question could not be asked:', errorText(failure) ?? failure);
    }
    if (restart) {
      log('✅ User confirmed restart from notification - triggering application restart');
      try {
        await invoke('trigger_app_restart');
      } catch (failure) {
        error('❌ Failed to restart application:', errorText(failure) ?? failure);
        page.showNotification('Failed to restart application. Please restart manually.', 'error');
      }
      return;
    }
    log('⚠️ User declined restart from notification - dismissing');
    try {
      await invoke('dismiss_restart_notification');
    } catch (failure) {
      warn('⚠️ Failed to dismiss restart notification:', errorText(failure) ?? failure);
    }
    page.showNotification('Restart cancelled. Application may become unstable during monitor transitions.', 'info');
  }

  const handlers: EventHandler[] = [
    on('start-recording', () => {
      if (!passesGuard('🎤 Debounced start-recording event')) return;
      log('🎤 Received: start-recording event');
      void paths.handleHotkeyStartRecording();
    }),
    on('stop-and-paste', async () => {
      if (!passesGuard('🛑 Debounced stop-and-paste event')) return;
      markRoad('stop-event');
      log('🛑 Received: stop-and-paste event');
      const started = performance.now();
      // The recorder stops at once; the popups go away meanwhile.
      void invoke('hide_recording_popup_v2_debug').then(
        () => {
          log(`🔧 Popup hidden in ${(performance.now() - started).toFixed(1)}ms`);
          paths.updatePopupState(false, 'stop_event');
        },
        (failure) => warn('⚠️ Failed to immediately hide popup:', errorText(failure) ?? failure),
      );
      page.store.set({ lastStopEventTime: now() });
      await paths.handleHotkeyStopAndPaste();
    }),
    on('activate-aggressive-polling', () => {
      log('🔥 BACKEND REQUEST: Activating aggressive polling due to backend detection of event failure');
      aggressivePolling();
    }),
    on('emergency-transcription-needed', async () => {
      log('🚨 EMERGENCY: Received emergency-transcription-needed event');
      if (!passesGuard('🛑 EMERGENCY: Debounced emergency event')) return;
      await paths.handleHotkeyStopAndPaste();
      log('✅ EMERGENCY: Emergency transcription completed');
    }),
    on('timeout-completion', (payload) => {
      log('⏱️ Received timeout completion event:', payload);
      log('⏰ Timeout processing complete - resetting states');
      paths.resetIndications('timeout_completion');
    }),
    on('navigate-to-settings', () => {
      log('⚙️ Tray settings navigation request received');
      page.store.set({ tab: 'settings' });
    }),
    on('single-instance-notification', (payload) => {
      log('📢 Single instance notification:', payload);
      page.showNotification('Dorvalint is already running!', 'info');
    }),
    on('monitor-change', (payload) => {
      log('🖥️ Monitor change:', payload);
      const change = payload ?? {};
      const kind = change.change_type === 'connected' ? 'Monitor connected (' : 'Monitor disconnected (';
      page.showNotification(`${kind}${change.previous_count} → ${change.current_count} displays)`, 'info');
      if (change.needs_restart === true && change.restart_reason) {
        log('🚨 CRITICAL: Restart required due to monitor transition!', change.restart_reason);
        page.showNotification('Monitor transition detected - restart notification coming...', 'info');
      }
      aggressivePolling();
    }),
    on('restart-notification', async (payload) => {
      log('🔄 Restart notification:', payload);
      await askRestart(payload ?? null);
    }),
    on('emergency-transcription-trigger', async () => {
      log('🚨 Emergency transcription trigger received');
      await paths.handleHotkeyStopAndPaste();
      log('✅ Emergency transcription processing succeeded');
    }),
  ];

  return { handlers };
}
