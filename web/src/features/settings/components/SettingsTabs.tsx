import { useState } from 'react';
import type { SpeechEngine } from '../../../lib/speech-engine';
import { AboutPanel, type FeedbackChannel } from '../../feedback';
import { AudioSettingsPanel, type AudioSettingsPanelProps } from './AudioSettingsPanel';
import { InterfaceSettingsPanel, type InterfaceSettingsPanelProps } from './InterfaceSettingsPanel';

export type SettingsPanelName = 'audio' | 'interface' | 'about';
type Inner = SettingsPanelName;
const TABS: [Inner, string, string][] = [
  ['audio', '🎙️', 'Audio & Recording'],
  ['interface', '⚙️', 'Interface & Controls'],
  ['about', 'ℹ️', 'About'],
];

export type SettingsTabsProps = AudioSettingsPanelProps &
  Omit<InterfaceSettingsPanelProps, 'settings' | 'englishOnly'> & {
    feedbackChannel: FeedbackChannel;
    speechEngine: SpeechEngine;
    // The inner tab it opens on: the first, unless the way here led elsewhere
    // (the Record tab's "Change" leads to the language choice).
    initialPanel?: SettingsPanelName;
  };

// The Settings tab's three inner tabs.
export function SettingsTabs(props: SettingsTabsProps) {
  const [active, setActive] = useState<Inner>(props.initialPanel ?? 'audio');
  return (
    <div className="settings-tabs">
      <div className="inner-tab-bar" role="tablist">
        {TABS.map(([id, icon, label]) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={active === id}
            className={`inner-tab ${active === id ? 'active' : ''}`}
            onClick={() => setActive(id)}
          >
            <span className="tab-icon">{icon}</span> <span className="tab-label">{label}</span>
          </button>
        ))}
      </div>
      {active === 'audio' && <AudioSettingsPanel {...props} />}
      {active === 'interface' && <InterfaceSettingsPanel {...props} englishOnly={props.speechEngine === 'bundled-english'} />}
      {active === 'about' && <AboutPanel channel={props.feedbackChannel} engine={props.speechEngine} />}
    </div>
  );
}
