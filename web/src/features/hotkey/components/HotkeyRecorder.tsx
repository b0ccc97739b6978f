import { useEffect, useState } from 'react';
import type { Invoke } from '../../../lib/bridge';
import { useStore } from '../../../lib/use-store';
import { displayName, type Combination } from '../combination';
import { createHotkeyRecorder } from '../hotkey-recorder';

const SUGGESTIONS: { label: string; combination: Combination }[] = [
  { label: 'Ctrl+Alt+R', combination: { modifiers: ['ctrl', 'alt'], key: 'r' } },
  { label: 'Ctrl+Alt+S', combination: { modifiers: ['ctrl', 'alt'], key: 's' } },
];

export interface HotkeyRecorderProps {
  invoke: Invoke;
  currentDisplayName: string;
  updating: boolean;
  onApply(combination: Combination): Promise<void>;
}

export function HotkeyRecorder({ invoke, currentDisplayName, updating, onApply }: HotkeyRecorderProps) {
  const [recorder] = useState(() => createHotkeyRecorder({ invoke }));
  const state = useStore(recorder.store, (s) => s);

  useEffect(() => {
    if (!state.listening) return undefined;
    const down = (event: KeyboardEvent) => recorder.onKeyDown(event);
    const up = (event: KeyboardEvent) => recorder.onKeyUp(event);
    document.addEventListener('keydown', down, true);
    document.addEventListener('keyup', up, true);
    return () => {
      document.removeEventListener('keydown', down, true);
      document.removeEventListener('keyup', up, true);
    };
  }, [recorder, state.listening]);

  const recorded = state.key || state.modifiers.length > 0;
  const canApply = state.valid && state.available === true && !updating;
  const apply = async () => {
    const combination = { modifiers: state.modifiers, key: state.key };
    await onApply(combination);
    recorder.clear();
  };

  return (
    <div className="hotkey-recorder">
      <div className="hotkey-current">
        <span className="hotkey-label">Current Hotkey:</span>
        <kbd className="key-cap">{currentDisplayName}</kbd>
      </div>

      <div className="hotkey-actions">
        {state.listening ? (
          <button type="button" className="btn btn-secondary" onClick={recorder.stopListening}>
            ⏹️ Stop Recording
          </button>
        ) : (
          <button type="button" className="btn btn-primary" disabled={updating} onClick={recorder.startListening}>
            🎯 Record New Hotkey
          </button>
        )}
      </div>
      {state.listening && <p className="hotkey-listening">Press your desired key combination...</p>}
      {state.ended && <p className="hotkey-validation hotkey-ended" role="status">{`⚠️ ${state.ended}`}</p>}

      {recorded && (
        <div className="hotkey-recorded">
          <div className="hotkey-recorded-line">
            <span className="hotkey-label">Recorded:</span>
            <kbd className={`key-cap ${state.valid ? 'key-valid' : 'key-invalid'}`}>{displayName(state)}</kbd>
            {state.testing && <span className="hotkey-availability">🔄 Testing...</span>}
            {!state.testing && state.available === true && <span className="hotkey-availability available">✅ Available</span>}
            {!state.testing && state.available === false && <span className="hotkey-availability in-use">❌ In Use</span>}
          </div>
          {state.message && <p className="hotkey-validation">{`⚠️ ${state.message}`}</p>}
          <div className="button-row">
            <button type="button" className="btn btn-primary" disabled={!canApply} onClick={() => void apply()}>
              Apply Hotkey
            </button>
            <button type="button" className="btn btn-secondary" onClick={recorder.clear}>
              Cancel
            </button>
          </div>
        </div>
      )}

      <div className="hotkey-suggestions">
        <span className="hotkey-label">Suggested Safe Combinations:</span>
        {SUGGESTIONS.map(({ label, combination }) => (
          <button key={label} type="button" className="btn btn-small" disabled={updating} onClick={() => recorder.record(combination)}>
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}
