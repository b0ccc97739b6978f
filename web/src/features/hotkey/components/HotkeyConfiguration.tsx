import { useEffect } from 'react';
import type { Invoke } from '../../../lib/bridge';
import { useStore } from '../../../lib/use-store';
import { DEFAULT_HOTKEY } from '../combination';
import type { HotkeyPanel } from '../hotkey-panel';
import { HotkeyRecorder } from './HotkeyRecorder';

export interface HotkeyConfigurationProps {
  panel: HotkeyPanel;
  invoke: Invoke;
  registered: boolean;
}

export function HotkeyConfiguration({ panel, invoke, registered }: HotkeyConfigurationProps) {
  const { current, updating, error } = useStore(panel.store, (s) => s);
  useEffect(() => {
    void panel.load();
  }, [panel]);

  return (
    <section className="settings-section">
      <h3>⌨️ Hotkey Configuration</h3>
      <p className={`hotkey-status ${registered ? 'registered' : 'not-registered'}`}>
        {registered ? '✅ Hotkey is registered and active' : '✗ Hotkey is not registered'}
      </p>
      <HotkeyRecorder invoke={invoke} currentDisplayName={current.display_name} updating={updating} onApply={panel.apply} />
      {error && <p className="error-text">{`⚠️ ${error}`}</p>}
      <button
        type="button"
        className="btn btn-secondary"
        disabled={updating || current.display_name === DEFAULT_HOTKEY.display_name}
        onClick={() => void panel.reset()}
      >
        {updating ? '🔄 Updating...' : 'Reset to Default (Ctrl+Alt+V)'}
      </button>
      <div className="help-text">
        <p>
          <strong>Troubleshooting:</strong>
        </p>
        <ul>
          <li>If the hotkey does not respond, another application may be using the same combination.</li>
          <li>Choose a combination with at least one modifier key (Ctrl, Alt, Shift or Super).</li>
          <li>Avoid combinations the system already uses, such as Ctrl+Shift+V or Alt+F4.</li>
          <li>Hold the hotkey while you speak and release it when you are done.</li>
        </ul>
      </div>
    </section>
  );
}
