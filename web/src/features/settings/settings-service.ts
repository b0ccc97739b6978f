// The handlers behind the settings panels: each change goes to the capture
// client, to web storage and, for the extended mode, to the back end, at once,
// and is announced through the notice banner.
import type { Invoke } from '../../lib/bridge';
import type { SpeechEngine } from '../../lib/speech-engine';
import type { KeyValueStorage } from '../../lib/storage';
import { createStore } from '../../lib/store';
import { bundledModelNotice, bundledTemperatureNotice, hasOneModel } from './engine-texts';
import { loadNoiseReductionSettings, saveNoiseReductionSettings, type LanguagePreference, type NoiseReductionSettings } from '../recording';

export const MICROPHONE_STORAGE_KEY = 'selectedMicrophone';
// Kept beside the id: the web engine gives the devices new ids on each page load.
export const MICROPHONE_LABEL_STORAGE_KEY = 'selectedMicrophoneLabel';
export const MODEL_STORAGE_KEY = 'selectedWhisperModel';
export const TEMPERATURE_STORAGE_KEY = 'selectedWhisperTemperature';
export const EXTENDED_MODE_STORAGE_KEY = 'extendedRecordingMode';

export type SwitchAnswer = { success: boolean; error?: string };

// What the settings use of the capture client.
export interface SettingsCaptureClient {
  setMicrophone(deviceId: string | null): void;
  getModel(): string;
  switchWhisperModel(model: string): Promise<SwitchAnswer> | SwitchAnswer;
  getTemperature(): number;
  switchWhisperTemperature(temperature: number): Promise<SwitchAnswer> | SwitchAnswer;
  setNoiseReductionSettings(settings: NoiseReductionSettings): void;
  setExtendedRecordingMode(enabled: boolean): void;
  setPreferredLanguages(languages: LanguagePreference[]): void;
  resetLanguagePreferences(): void;
  getAvailableLanguages(): LanguagePreference[];
}

export type NoticeType = 'success' | 'error' | 'info';
export type ModelStatus = 'warming' | 'ready' | 'failed';

// The page-wide indications the settings change.
export interface SettingsPage {
  notify(message: string, type: NoticeType): void;
  setModelStatus(status: ModelStatus): void;
  setModelSwitching(model: string | null): void;
  setLanguages(languages: LanguagePreference[]): void;
  selectedMicrophone(): string;
  // The listed label of a device ("" when it is not listed).
  microphoneLabel?(deviceId: string): string;
  // The applied microphone is the one listed now.
  microphoneApplied?(): void;
  // The recogniser the speech runtime's health check named.
  speechEngine?(): SpeechEngine;
}

export interface SettingsState {
  model: string;
  modelError: string;
  temperature: number;
  temperatureChanging: boolean;
  temperatureError: string;
  noiseReduction: NoiseReductionSettings;
  extendedMode: boolean;
}

export interface SettingsDeps {
  client: SettingsCaptureClient;
  page: SettingsPage;
  storage: KeyValueStorage;
  invoke: Invoke;
  log?: (...args: unknown[]) => void;
}

export const TEMPERATURE_NAMES: [number, string][] = [
  [0, 'Most Consistent'],
  [0.1, 'Recommended'],
  [0.2, 'Balanced'],
  [0.3, 'Creative'],
];
export const temperatureName = (value: number) => TEMPERATURE_NAMES.find(([v]) => v === value)?.[1] ?? 'Custom';

export function loadExtendedMode(storage: KeyValueStorage): boolean {
  try {
    return JSON.parse(storage.getItem(EXTENDED_MODE_STORAGE_KEY) ?? 'false') === true;
  } catch {
    return false;
  }
}

export function createSettingsService(deps: SettingsDeps) {
  const { client, page, storage, invoke } = deps;
  const log = deps.log ?? console.log;
  const store = createStore<SettingsState>({
    model: client.getModel(),
    modelError: '',
    temperature: client.getTemperature(),
    temperatureChanging: false,
    temperatureError: '',
    noiseReduction: loadNoiseReductionSettings(storage, log),
    extendedMode: loadExtendedMode(storage),
  });
  let switching = false;

  const save = (key: string, value: string) => {
    try {
      storage.setItem(key, value);
    } catch (failure) {
      log(`Failed to save ${key}:`, failure);
    }
  };
  const answerOf = async (run: () => Promise<SwitchAnswer> | SwitchAnswer): Promise<SwitchAnswer> => {
    try {
      return await run();
    } catch (failure) {
      return { success: false, error: failure instanceof Error ? failure.message : String(failure ?? '') };
    }
  };

  const oneModel = () => hasOneModel(page.speechEngine?.() ?? 'unknown');

  async function switchModel(model: string): Promise<void> {
    if (switching || model === store.get().model) return;
    switching = true;
    // With one model there is nothing to wait for: the window stays as it is.
    const same = oneModel();
    if (!same) page.setModelSwitching(model);
    store.set({ modelError: '' });
    try {
      const answer = await answerOf(() => client.switchWhisperModel(model));
      if (!answer.success) {
        const error = answer.error || 'Failed to switch model';
        store.set({ modelError: error });
        page.setModelStatus('failed');
        page.notify(error, 'error');
        return;
      }
      save(MODEL_STORAGE_KEY, model);
      store.set({ model });
      page.setModelStatus('warming');
      try {
        await invoke('preload_whisper_model', { modelName: model });
        page.setModelStatus('ready');
        if (same) page.notify(bundledModelNotice(model), 'info');
        else page.notify(`${model} model switched and ready for instant transcription!`, 'success');
      } catch (failure) {
        log('⚠️ Model preload failed:', failure);
        page.setModelStatus('failed');
        if (same) page.notify(bundledModelNotice(model), 'info');
        else page.notify(`${model} model switched (will load on first use)`, 'success');
      }
    } finally {
      switching = false;
      if (!same) page.setModelSwitching(null);
    }
  }

  async function changeTemperature(temperature: number): Promise<void> {
    const state = store.get();
    if (state.temperatureChanging || temperature === state.temperature) return;
    store.set({ temperatureChanging: true, temperatureError: '' });
    try {
      const answer = await answerOf(() => client.switchWhisperTemperature(temperature));
      if (answer.success) {
        save(TEMPERATURE_STORAGE_KEY, String(temperature));
        store.set({ temperature });
        if (oneModel()) page.notify(bundledTemperatureNotice(temperature, temperatureName(temperature)), 'info');
        else page.notify(`Temperature set to ${temperature} (${temperatureName(temperature)})`, 'success');
      } else {
        const error = answer.error || 'Failed to change temperature';
        store.set({ temperatureError: error });
        page.notify(error, 'error');
      }
    } finally {
      store.set({ temperatureChanging: false });
    }
  }

  function changeNoiseReduction(next: NoiseReductionSettings): void {
    const previous = store.get().noiseReduction;
    client.setNoiseReductionSettings({ ...next });
    try {
      saveNoiseReductionSettings(storage, next);
    } catch (failure) {
      log('Failed to save noise reduction settings:', failure);
    }
    store.set({ noiseReduction: { ...next } });
    if (next.enabled !== previous.enabled) page.notify(`Noise reduction ${next.enabled ? 'enabled' : 'disabled'}`, 'success');
    else if (next.intensity !== previous.intensity) page.notify(`Noise reduction intensity changed to ${next.intensity}`, 'success');
  }

  async function setExtendedMode(enabled: boolean): Promise<void> {
    client.setExtendedRecordingMode(enabled);
    store.set({ extendedMode: enabled });
    save(EXTENDED_MODE_STORAGE_KEY, JSON.stringify(enabled));
    page.notify(`Extended recording mode ${enabled ? 'enabled (up to 2 minutes)' : 'disabled (30 seconds max)'}`, 'success');
    try {
      await invoke('set_extended_recording_mode', { enabled });
    } catch (failure) {
      log('❌ Failed to set backend extended recording mode:', failure);
    }
  }

  function applyMicrophone(): void {
    try {
      const selected = page.selectedMicrophone();
      client.setMicrophone(selected || null);
      storage.setItem(MICROPHONE_STORAGE_KEY, selected);
      storage.setItem(MICROPHONE_LABEL_STORAGE_KEY, selected ? (page.microphoneLabel?.(selected) ?? '') : '');
      page.microphoneApplied?.();
      page.notify('Microphone settings updated successfully', 'success');
    } catch (failure) {
      log('Failed to update microphone settings:', failure);
      page.notify('Failed to update microphone settings', 'error');
    }
  }

  function chooseLanguage(code: string): void {
    const languages = client.getAvailableLanguages().map((l) => ({ ...l, enabled: l.code === code }));
    const chosen = languages.find((l) => l.code === code);
    if (!chosen) return;
    client.setPreferredLanguages(languages);
    page.setLanguages(languages);
    page.notify(`Language set to ${chosen.name}`, 'success');
  }

  function resetLanguages(): void {
    client.resetLanguagePreferences();
    page.setLanguages(client.getAvailableLanguages());
    page.notify('Language settings reset to English', 'success');
  }

  return {
    store,
    switchModel,
    changeTemperature,
    changeNoiseReduction,
    setExtendedMode,
    applyMicrophone,
    chooseLanguage,
    resetLanguages,
    // The model switch's error when the loader reports one after the start.
    setModelError: (error: string) => store.set({ modelError: error }),
  };
}

export type SettingsService = ReturnType<typeof createSettingsService>;
