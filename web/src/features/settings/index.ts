// The Settings tab: microphone (with its test), model, temperature, noise
// reduction, extended recording, language and hotkey, and the handlers that
// apply each change.
export {
  createSettingsService,
  EXTENDED_MODE_STORAGE_KEY,
  loadExtendedMode,
  MICROPHONE_STORAGE_KEY,
  MODEL_STORAGE_KEY,
  TEMPERATURE_STORAGE_KEY,
  temperatureName,
  type SettingsCaptureClient,
  type SettingsPage,
  type SettingsService,
  type SwitchAnswer,
} from './settings-service';
export { createMicrophoneTest, type MicrophoneTest } from './microphone-test';
export { SettingsTabs, type SettingsPanelName, type SettingsTabsProps } from './components/SettingsTabs';
export type { MicrophoneEntry, NoiseStats } from './components/AudioSettingsPanel';
