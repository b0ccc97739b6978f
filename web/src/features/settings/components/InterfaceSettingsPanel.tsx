import type { Invoke } from '../../../lib/bridge';
import { HotkeyConfiguration, type HotkeyPanel } from '../../hotkey';
import type { LanguagePreference } from '../../recording';
import type { SettingsService } from '../settings-service';
import { LanguageSelector } from './LanguageSelector';

export interface InterfaceSettingsPanelProps {
  settings: SettingsService;
  languages: LanguagePreference[];
  hotkeyPanel: HotkeyPanel;
  hotkeyRegistered: boolean;
  invoke: Invoke;
  // The speech engine in use hears English only.
  englishOnly: boolean;
}

export function InterfaceSettingsPanel({ settings, languages, hotkeyPanel, hotkeyRegistered, invoke, englishOnly }: InterfaceSettingsPanelProps) {
  return (
    <div className="settings-panel">
      <section className="settings-section">
        <h3>🌐 Language Settings</h3>
        <LanguageSelector languages={languages} onChoose={settings.chooseLanguage} onReset={settings.resetLanguages} englishOnly={englishOnly} />
      </section>
      <HotkeyConfiguration panel={hotkeyPanel} invoke={invoke} registered={hotkeyRegistered} />
    </div>
  );
}
