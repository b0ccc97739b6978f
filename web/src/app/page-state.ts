// The page-wide indications: set by the page's wiring to the back end and by
// the views' handlers, drawn by the views. One store per page load.
import type { HotkeyConfig } from '../lib/bridge';
import type { SpeechEngine } from '../lib/speech-engine';
import { createStore, type Store } from '../lib/store';
import type { LanguagePreference } from '../features/recording';
import type { CorrectionRow } from '../features/corrections';
import type { SettingsPanelName } from '../features/settings';
import type { TriggerRow } from '../features/triggers';

export type Tab = 'record' | 'triggers' | 'corrections' | 'settings';
export type NoticeType = 'success' | 'error' | 'info';
export type ModelStatus = 'warming' | 'ready' | 'failed';

export interface Notice {
  message: string;
  type: NoticeType;
}

// The trigger or correction whose voice-training dialog is open.
export interface VoiceTrainingTarget {
  id: string;
  keyword: string;
}

export interface Microphone {
  deviceId: string;
  label: string;
  isDefault: boolean;
}

export interface PageState {
  recording: boolean;
  processing: boolean;
  popupShown: boolean;
  modelStatus: ModelStatus | null;
  hotkey: HotkeyConfig;
  hotkeyRegistered: boolean;
  lastTranscription: string;
  languages: LanguagePreference[];
  microphones: Microphone[];
  selectedMicrophone: string; // "" is the system default
  // The applied microphone's label while that device is not connected, else "".
  missingMicrophone: string;
  tab: Tab;
  // The Settings tab's inner tab when it is next opened.
  settingsPanel: SettingsPanelName;
  notice: Notice | null;
  lastStopEventTime: number;
  zoomLevel: number;
  voiceTrainingTarget: VoiceTrainingTarget | null;
  // Set once the start-up loader has found the speech service ready.
  serviceReady: boolean;
  // The recogniser the speech runtime's health check named.
  speechEngine: SpeechEngine;
  // The model being switched to; the window shows the loader meanwhile.
  modelSwitching: string | null;
  // What the tabs show: copies of the store's records with `enabled` = `isActive`.
  triggers: TriggerRow[];
  corrections: CorrectionRow[];
}

export const NOTICE_MS = 3000;

export function initialPageState(): PageState {
  return {
    recording: false,
    processing: false,
    popupShown: false,
    modelStatus: null,
    hotkey: { modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' },
    hotkeyRegistered: false,
    lastTranscription: '',
    languages: [],
    microphones: [],
    selectedMicrophone: '',
    missingMicrophone: '',
    tab: 'record',
    settingsPanel: 'audio',
    notice: null,
    lastStopEventTime: 0,
    zoomLevel: 1,
    voiceTrainingTarget: null,
    serviceReady: false,
    speechEngine: 'unknown',
    modelSwitching: null,
    triggers: [],
    corrections: [],
  };
}

export interface PageStateService {
  store: Store<PageState>;
  // Replaces the notice shown; each notice stays its full time, so the banner
  // empties NOTICE_MS after the latest one. `quietly`: the views are told in
  // the next task (the store's `setQuietly`).
  showNotification(message: string, type: NoticeType, quietly?: boolean): void;
  // Recording and processing off, popup not shown.
  resetIndications(): void;
}

export function createPageState(initial: PageState = initialPageState()): PageStateService {
  const store = createStore(initial);
  let clearTimer: ReturnType<typeof setTimeout> | undefined;
  return {
    store,
    showNotification(message, type, quietly = false) {
      if (clearTimer !== undefined) clearTimeout(clearTimer);
      const notice = { notice: { message, type } };
      if (quietly) store.setQuietly(notice);
      else store.set(notice);
      clearTimer = setTimeout(() => {
        clearTimer = undefined;
        store.set({ notice: null });
      }, NOTICE_MS);
    },
    resetIndications() {
      store.set({ recording: false, processing: false, popupShown: false });
    },
  };
}
