import type { Tab } from '../page-state';

const TABS: [Tab, string, string][] = [
  ['record', '🎙️', 'Record'],
  ['triggers', '⚡', 'Triggers'],
  ['corrections', '✏️', 'Corrections'],
  ['settings', '⚙️', 'Settings'],
];

export function TabBar({ active, onSelect }: { active: Tab; onSelect(tab: Tab): void }) {
  return (
    <nav className="tab-bar" role="tablist">
      {TABS.map(([tab, icon, label]) => (
        <button
          key={tab}
          type="button"
          role="tab"
          aria-selected={active === tab}
          className={`tab-button ${active === tab ? 'active' : ''}`}
          onClick={() => onSelect(tab)}
        >
          <span className="tab-icon">{icon}</span>
          <span className="tab-label">{label}</span>
        </button>
      ))}
    </nav>
  );
}
