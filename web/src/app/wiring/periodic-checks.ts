// The page's watches: the hotkey registration every 3 s, a popup left
// standing every 10 s, and a processing indication that stays on too long.
import { errorText } from '../../lib/errors';
import type { WiringContext } from './context';
import type { HotkeyPaths } from './hotkey-paths';

export const HOTKEY_CHECK_MS = 3000;
export const STUCK_POPUP_CHECK_MS = 10000;
export const EVENT_HEALTH_MS = 5000;
const STOP_EVENT_STALE_MS = 3000;

export function createPeriodicChecks(ctx: WiringContext, paths: HotkeyPaths) {
  const { page, invoke, now, log, warn, error } = ctx;
  const { store } = page;

  async function checkHotkeyRegistration(): Promise<void> {
    try {
      store.set({ hotkeyRegistered: (await invoke('is_hotkey_registered')) === true });
    } catch {
      store.set({ hotkeyRegistered: false });
    }
  }

  async function forcePopupCleanup(): Promise<void> {
    log('🧹 Forcing popup cleanup...');
    try {
      await invoke('cleanup_popups');
      paths.updatePopupState(false, 'force_cleanup');
    } catch (failure) {
      error('❌ Failed to force cleanup:', errorText(failure) ?? failure);
    }
  }

  const looksStuck = () => {
    const { popupShown, recording, processing } = store.get();
    return popupShown && !recording && !processing;
  };

  async function checkStuckPopup(): Promise<void> {
    if (!looksStuck()) return;
    warn('⚠️ Popup appears potentially stuck, checking backend state...');
    let busy: boolean;
    try {
      busy = await invoke('check_recording_state');
    } catch {
      warn('⚠️ Backend check failed - using conservative cleanup approach');
      return;
    }
    if (busy) {
      log('✅ Backend reports recording active - popup is not stuck');
    } else if (looksStuck()) {
      warn('⚠️ Backend confirms no recording - cleaning up stuck popup');
      await forcePopupCleanup();
    }
  }

  // While processing is on, a timer that only reports; restarted when a new
  // stop event comes, dropped when processing goes off.
  function watchEventHealth(): () => void {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let watchedStop = -1;
    const drop = () => {
      if (timer !== undefined) clearTimeout(timer);
      timer = undefined;
    };
    const update = () => {
      const { processing, lastStopEventTime } = store.get();
      if (!processing) {
        drop();
        watchedStop = -1;
        return;
      }
      if (timer !== undefined && watchedStop === lastStopEventTime) return;
      drop();
      watchedStop = lastStopEventTime;
      timer = setTimeout(() => {
        timer = undefined;
        const state = store.get();
        if (state.processing && now() - state.lastStopEventTime > STOP_EVENT_STALE_MS) {
          warn('⚠️ EVENT HEALTH: Processing has been stuck for 5 seconds');
          warn('⚠️ EVENT HEALTH: The last stop event came', now() - state.lastStopEventTime, 'ms ago');
          warn('⚠️ EVENT HEALTH: The back end falls back to its direct trigger if the event was lost');
        }
      }, EVENT_HEALTH_MS);
    };
    const unsubscribe = store.subscribe(update);
    update();
    return () => {
      unsubscribe();
      drop();
    };
  }

  function start(): () => void {
    void checkHotkeyRegistration();
    const hotkey = setInterval(() => {
      void checkHotkeyRegistration();
    }, HOTKEY_CHECK_MS);
    const popup = setInterval(() => {
      void checkStuckPopup();
    }, STUCK_POPUP_CHECK_MS);
    const stopHealth = watchEventHealth();
    return () => {
      clearInterval(hotkey);
      clearInterval(popup);
      stopHealth();
    };
  }

  return { start, checkHotkeyRegistration, checkStuckPopup, forcePopupCleanup };
}
