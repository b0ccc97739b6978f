// What the model and temperature choices say for the recogniser in use. The
// bundled offline engine has one model and no temperature: "tiny", "base" and
// "small" all run it, and a temperature is handed on and not used. Both
// choices are still kept, since they take effect once Whisper is installed.
import type { SpeechEngine } from '../../lib/speech-engine';

// One model for every size: a choice changes nothing that can be heard.
export const hasOneModel = (engine: SpeechEngine) => engine === 'bundled-english';

const WHISPER_MODELS: [string, string][] = [
  ['tiny', 'Fast & Quick'],
  ['base', 'Balanced (Recommended)'],
  ['small', 'Accurate & Thorough'],
];

const WHISPER_TEMPERATURES: [number, string][] = [
  [0, 'Most Consistent (Deterministic)'],
  [0.1, 'Recommended (Current Default)'],
  [0.2, 'Balanced (Good for Accents)'],
  [0.3, 'Creative (Experimental)'],
];

// With the bundled engine each choice says what it does with Whisper only.
const labelled = (engine: SpeechEngine, name: string, label: string) => `${name} - ${hasOneModel(engine) ? 'with Whisper: ' : ''}${label}`;

export function modelChoices(engine: SpeechEngine): [string, string][] {
  return WHISPER_MODELS.map(([value, label]) => [value, labelled(engine, value, label)]);
}

export function temperatureChoices(engine: SpeechEngine): [number, string][] {
  return WHISPER_TEMPERATURES.map(([value, label]) => [value, labelled(engine, value.toFixed(1), label)]);
}

export const BUNDLED_MODEL_NOTE =
  'The bundled engine has one model: tiny, base and small all use it, so a choice here changes nothing you can hear. The sizes apply with Whisper (faster-whisper installed in the speech runtime).';

export const BUNDLED_TEMPERATURE_NOTE =
  'The bundled engine does not use the temperature: every level gives the same text. It applies with Whisper (faster-whisper installed in the speech runtime).';

export const bundledModelNotice = (model: string) =>
  `Model set to ${model}. The bundled engine has one model, so recognition stays the same; the size applies with Whisper.`;

export const bundledTemperatureNotice = (value: number, name: string) =>
  `Temperature set to ${value} (${name}). The bundled engine does not use it; it applies with Whisper.`;
