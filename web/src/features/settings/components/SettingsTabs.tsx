import { useState } from 'react';
import { AboutPanel, type FeedbackChannel } from '../../feedback';
import { AudioSettingsPanel, type AudioSettingsPanelProps } from './AudioSettingsPanel';
import { InterfaceSettingsPanel, type InterfaceSettingsPanelProps } from './InterfaceSettingsPanel';

type Inner = 'audio' | 'interface' | 'about';
const TABS: [Inner, string, string][] = [['audio', '🎙️', 'Audio & Recording'], ['interface', '⚙️', 'Interface & Controls'], ['about', 'ℹ️', 'About']];

export type SettingsTabsProps = AudioSettingsPanelProps & Omit<InterfaceSettingsPanelProps, 'settings'> & {
  feedbackChannel: FeedbackChannel;
};

// The Settings tab's three inner tabs; the first is active whenever the tab opens.
export function SettingsTabs(props: SettingsTabsProps) {
  const [active, setActive] = useState<Inner>('audio');
  return (
    <div className="settings-tabs">
      <div className="inner-tab-bar" role="tablist">
        {TABS.map(([id, icon, label]) => (
          <button key={id} type="button" role="tab" aria-selected={active === id}
            className={`inner-tab ${active === id ? 'active' : ''}`} onClick={() => setActive(id)}>
            <span className="tab-icon">{icon}</span> <span className="tab-label">{label}</span>
          </button>
        ))}
      </div>
      {active === 'audio' && <AudioSettingsPanel {...props} />}
      {active === 'interface' && <InterfaceSettingsPanel {...props} />}
      {active === 'about' && <AboutPanel channel={props.feedbackChannel} />}
    </div>
  );
}
