// The capture settings the views read and change: the stored speech settings
// (model, temperature, languages), the microphone, the noise reduction and
// the extended recording mode, which sets the safety stop's limit. A change
// of model or temperature empties the transcription caches.
import { errorText } from '../../../lib/errors';
import type { KeyValueStorage } from '../../../lib/storage';
import type { CacheService } from '../caches/cache-service';
import type { LanguagePreference } from '../languages';
import { DEFAULT_NOISE_REDUCTION_SETTINGS, type NoiseReductionSettings } from '../noise/noise-reducer';
import { createSpeechSettings } from './speech-settings';

export const SAFETY_STOP_SECONDS = 30;
export const EXTENDED_SAFETY_STOP_SECONDS = 120;

type Log = (...args: unknown[]) => void;

export interface CaptureSettingsDeps {
  storage: KeyValueStorage;
  cacheService: CacheService;
  // The microphone chosen is another one now.
  onMicrophoneChanged(): void;
  log: Log;
  error: Log;
}

export type SwitchAnswer = { success: true } | { success: false; error: string };

export function createCaptureSettings(deps: CaptureSettingsDeps) {
  const { cacheService, log } = deps;
  const speech = createSpeechSettings(deps.storage, deps.error);
  let microphone: string | null = null;
  let noiseReduction: NoiseReductionSettings = { ...DEFAULT_NOISE_REDUCTION_SETTINGS };
  let extended = false;

  return {
    getAvailableLanguages: (): LanguagePreference[] => speech.getLanguages(),
    setPreferredLanguages: (list: readonly LanguagePreference[]) => speech.setLanguages(list),
    getEnabledLanguageCodes: () => speech.enabledCodes(),
    resetLanguagePreferences: () => speech.resetLanguages(),
    setModel: (name: string) => speech.setModel(name),
    getModel: () => speech.getModel(),
    getTemperature: () => speech.getTemperature(),
    switchWhisperModel(name: string): SwitchAnswer {
      try {
        speech.setModel(name);
        cacheService.clearAll();
        return { success: true };
      } catch (failure) {
        return { success: false, error: errorText(failure) ?? 'Failed to switch model' };
      }
    },
    switchWhisperTemperature(value: number): SwitchAnswer {
      if (typeof value !== 'number' || !(value >= 0 && value <= 1)) {
        return { success: false, error: 'Temperature must be between 0.0 and 1.0' };
      }
      speech.setTemperature(value);
      cacheService.clearAll();
      return { success: true };
    },
    setMicrophone(deviceId: string | null | undefined): void {
      const id = deviceId || null;
      log(`🎙️ Microphone set to: ${id ?? 'default'}`);
      if (id === microphone) return;
      microphone = id;
      deps.onMicrophoneChanged();
    },
    getMicrophone: () => microphone,
    getNoiseReductionSettings: () => ({ ...noiseReduction }),
    setNoiseReductionSettings(next: NoiseReductionSettings): void {
      noiseReduction = { ...next };
      log(`🔇 Noise reduction settings updated: ${next.enabled ? `${next.intensity} mode` : 'disabled'}`);
    },
    isExtendedRecordingMode: () => extended,
    setExtendedRecordingMode(enabled: boolean): void {
      extended = !!enabled;
      log(`⏱️ Extended recording mode ${enabled ? 'enabled (up to 2 minutes)' : 'disabled (30 seconds max)'}`);
    },
    // After how many seconds the safety stop ends a recording: the one asked for, else the mode's.
    safetyStopSeconds: (asked?: number) => asked ?? (extended ? EXTENDED_SAFETY_STOP_SECONDS : SAFETY_STOP_SECONDS),
  };
}

export type CaptureSettings = ReturnType<typeof createCaptureSettings>;
