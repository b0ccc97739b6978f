import type { SampleMedia } from '../../../lib/audio/sample-recording';
import type { SpeechEngine } from '../../../lib/speech-engine';
import { counted } from '../../../lib/text';
import { useStore } from '../../../lib/use-store';
import type { NoiseReductionSettings } from '../../recording';
import { BUNDLED_MODEL_NOTE, BUNDLED_TEMPERATURE_NOTE, hasOneModel, modelChoices, temperatureChoices } from '../engine-texts';
import type { SettingsService } from '../settings-service';
import { MicrophoneTest } from './MicrophoneTest';

export interface MicrophoneEntry {
  deviceId: string;
  label: string;
  isDefault: boolean;
}

export interface NoiseStats {
  processedCount: number;
  averageProcessingTime: number;
  availableProfiles: readonly string[];
}

export interface AudioSettingsPanelProps {
  settings: SettingsService;
  microphones: MicrophoneEntry[];
  selectedMicrophone: string;
  // The applied microphone's label while it is not connected, else "".
  missingMicrophone?: string;
  onSelectMicrophone(deviceId: string): void;
  modelSwitching: boolean;
  noiseStats(): NoiseStats;
  media: SampleMedia;
  // The recogniser in use: the bundled engine has one model and no temperature.
  speechEngine?: SpeechEngine;
}

// What each temperature does with Whisper.
const TEMPERATURE_LINES: [number, string, string, string][] = [
  [0, '🎯', 'Most Consistent:', 'Same text for identical audio, every time.'],
  [0.1, '✅', 'Recommended:', 'The best balance of accuracy and consistency.'],
  [0.2, '⚖️', 'Balanced:', 'A little more flexible with accents and unclear speech.'],
  [0.3, '🔬', 'Creative:', 'Experimental: the text may vary between runs.'],
];
const INTENSITIES: [string, string, string][] = [
  ['light', 'Light (Fastest, Basic noise gating)', 'Removes quiet background sounds between words; adds almost no delay.'],
  ['moderate', 'Moderate (Balanced quality/speed)', 'Filters steady noise such as fans and hum while keeping your voice natural.'],
  ['aggressive', 'Aggressive (Best quality, slower)', 'Strongest clean-up for noisy places; takes longer per recording.'],
];
const PROFILES: [string, string][] = [
  ['auto', 'Auto-detect environment'],
  ['office', 'Office (keyboard, AC, low hum)'],
  ['home', 'Home (TV, appliances, family)'],
  ['outdoor', 'Outdoor (traffic, wind, crowds)'],
];

export function AudioSettingsPanel(props: AudioSettingsPanelProps) {
  const { settings, microphones, selectedMicrophone, onSelectMicrophone, modelSwitching, media } = props;
  const state = useStore(settings.store, (s) => s);
  const noise = state.noiseReduction;
  const changeNoise = (changes: Partial<NoiseReductionSettings>) => settings.changeNoiseReduction({ ...noise, ...changes });
  const engine = props.speechEngine ?? 'unknown';
  const oneModel = hasOneModel(engine);
  const temperature = TEMPERATURE_LINES.find(([value]) => value === state.temperature);
  const intensityHelp = INTENSITIES.find(([value]) => value === noise.intensity)?.[2];
  const stats = noise.enabled ? props.noiseStats() : undefined;

  return (
    <div className="settings-panel">
      <section className="settings-section">
        <h3>🎙️ Microphone Settings</h3>
        <label className="form-field">
          <span>Select Microphone:</span>
          <select value={selectedMicrophone} onChange={(e) => onSelectMicrophone(e.target.value)}>
            <option value="">Default System Microphone</option>
            {microphones.map((m) => (
              <option key={m.deviceId} value={m.deviceId}>
                {m.isDefault ? `${m.label} (System Default)` : m.label}
              </option>
            ))}
          </select>
        </label>
        {props.missingMicrophone && (
          <p className="warning-box microphone-missing" role="status">
            {`⚠️ The chosen microphone "${props.missingMicrophone}" is not connected: recordings use the system default microphone until it is back.`}
          </p>
        )}
        <button type="button" className="btn btn-primary" onClick={settings.applyMicrophone}>
          Apply Microphone Settings
        </button>
        <MicrophoneTest media={media} deviceId={selectedMicrophone} />
      </section>

      <section className="settings-section">
        <h3>🧠 Voice Recognition Model</h3>
        <label className="form-field">
          <span>Choose model:</span>
          <select value={state.model} disabled={modelSwitching} onChange={(e) => void settings.switchModel(e.target.value)}>
            {modelChoices(engine).map(([value, label]) => (
              <option key={value} value={value}>
                {label}
              </option>
            ))}
          </select>
        </label>
        {oneModel && <p className="help-text engine-note">{`ℹ️ ${BUNDLED_MODEL_NOTE}`}</p>}
        {modelSwitching && (
          <p className="info-text">
            <span>🔄</span> Switching model...
          </p>
        )}
        {state.modelError && (
          <p className="error-text">
            <span>❌</span> {state.modelError}
          </p>
        )}
      </section>

      <section className="settings-section">
        <h3>🌡️ Voice Recognition Temperature</h3>
        <label className="form-field">
          <span>Temperature level:</span>
          <select
            value={String(state.temperature)}
            disabled={state.temperatureChanging}
            onChange={(e) => void settings.changeTemperature(Number(e.target.value))}
          >
            {temperatureChoices(engine).map(([value, label]) => (
              <option key={value} value={String(value)}>
                {label}
              </option>
            ))}
          </select>
        </label>
        {oneModel && <p className="help-text engine-note">{`ℹ️ ${BUNDLED_TEMPERATURE_NOTE}`}</p>}
        {!oneModel && temperature && (
          <p className="help-text">
            <span>{temperature[1]}</span> <strong>{temperature[2]}</strong> {temperature[3]}
          </p>
        )}
        {state.temperatureChanging && (
          <p className="info-text">
            <span>🔄</span> Applying temperature setting...
          </p>
        )}
        {state.temperatureError && (
          <p className="error-text">
            <span>❌</span> {state.temperatureError}
          </p>
        )}
      </section>

      <section className="settings-section">
        <h3>🔇 Background Noise Reduction</h3>
        <label className="checkbox-field">
          <input type="checkbox" checked={noise.enabled} onChange={(e) => changeNoise({ enabled: e.target.checked })} />
          <span>Enable noise reduction</span>
        </label>
        {noise.enabled && (
          <div className="noise-options">
            <label className="form-field">
              <span>Processing Intensity:</span>
              <select value={noise.intensity} onChange={(e) => changeNoise({ intensity: e.target.value })}>
                {INTENSITIES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            {intensityHelp && <p className="help-text">{intensityHelp}</p>}
            <label className="form-field">
              <span>Environment Profile:</span>
              <select value={noise.environmentProfile} onChange={(e) => changeNoise({ environmentProfile: e.target.value })}>
                {PROFILES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <label className="checkbox-field">
              <input type="checkbox" checked={noise.realTimeProcessing} onChange={(e) => changeNoise({ realTimeProcessing: e.target.checked })} />
              <span>Real-time noise profiling</span>
            </label>
            <label className="checkbox-field">
              <input type="checkbox" checked={noise.fastMode} onChange={(e) => changeNoise({ fastMode: e.target.checked })} />
              <span>🚀 Fast Mode (skip noise reduction for speed)</span>
            </label>
            {stats && (
              <div className="stats-box">
                <h4>Performance Statistics</h4>
                <p>
                  <strong>Processed:</strong> {counted(stats.processedCount, 'recording')}
                </p>
                <p>
                  <strong>Avg Processing:</strong> {`${stats.averageProcessingTime}ms`}
                </p>
                <p>
                  <strong>Profiles:</strong> {`${stats.availableProfiles.length} available`}
                </p>
              </div>
            )}
          </div>
        )}
      </section>

      <section className="settings-section">
        <h3>⏱️ Extended Recording Mode</h3>
        <label className="checkbox-field">
          <input type="checkbox" checked={state.extendedMode} onChange={(e) => void settings.setExtendedMode(e.target.checked)} />
          <span>Enable Extended Recording Mode</span>
        </label>
        <div className="mode-cards">
          <div className={`mode-card ${state.extendedMode ? '' : 'mode-active'}`}>
            <h4>🚀 Standard Mode (30 seconds)</h4>
            <p>Recording stops by itself after 30 seconds, for safety.</p>
          </div>
          <div className={`mode-card ${state.extendedMode ? 'mode-active' : ''}`}>
            <h4>📝 Extended Mode (up to 2 minutes)</h4>
            <p>For longer dictation: recording runs for up to 2 minutes.</p>
          </div>
        </div>
        {state.extendedMode && (
          <div className="warning-box">
            <strong>Extended Mode Active</strong>
            <p>Remember to release the hotkey when you finish speaking.</p>
          </div>
        )}
      </section>
    </div>
  );
}
