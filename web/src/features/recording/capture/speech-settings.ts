// The user's speech settings the capture client keeps in web storage: the
// model, the temperature and the language list. A storage failure is logged
// and the value in memory stays.
import type { KeyValueStorage } from '../../../lib/storage';
import { defaultLanguages, LANGUAGES_STORAGE_KEY, mergeStoredLanguages, type LanguagePreference } from '../languages';

export const MODEL_STORAGE_KEY = 'selectedWhisperModel';
export const TEMPERATURE_STORAGE_KEY = 'selectedWhisperTemperature';
export const DEFAULT_MODEL = 'base';
export const DEFAULT_TEMPERATURE = 0.1;

type Log = (...args: unknown[]) => void;

export function createSpeechSettings(storage: KeyValueStorage, error: Log) {
  const read = (key: string, failure: string): string | null => {
    try {
      return storage.getItem(key);
    } catch (e) {
      error(failure, e);
      return null;
    }
  };
  const write = (key: string, value: string, failure: string) => {
    try {
      storage.setItem(key, value);
    } catch (e) {
      error(failure, e);
    }
  };

  let model = read(MODEL_STORAGE_KEY, 'Failed to load selected model:') || DEFAULT_MODEL;

  let temperature = DEFAULT_TEMPERATURE;
  const storedTemperature = read(TEMPERATURE_STORAGE_KEY, 'Failed to load selected temperature:');
  if (storedTemperature !== null && storedTemperature.trim() !== '') {
    const value = Number(storedTemperature);
    if (Number.isFinite(value) && value >= 0 && value <= 1) temperature = value;
  }

  let languages = defaultLanguages();
  const storedLanguages = read(LANGUAGES_STORAGE_KEY, 'Failed to load language preferences:');
  if (storedLanguages !== null) {
    try {
      languages = mergeStoredLanguages(JSON.parse(storedLanguages));
    } catch (e) {
      error('Failed to load language preferences:', e);
    }
  }

  const saveLanguages = () => write(LANGUAGES_STORAGE_KEY, JSON.stringify(languages), 'Failed to save language preferences:');

  return {
    getModel: () => model,
    setModel(name: string) {
      model = name;
      write(MODEL_STORAGE_KEY, name, 'Failed to save model preference:');
    },
    getTemperature: () => temperature,
    setTemperature(value: number) {
      temperature = value;
      write(TEMPERATURE_STORAGE_KEY, String(value), 'Failed to save temperature preference:');
    },
    getLanguages: () => languages.map((l) => ({ ...l })),
    // Only the enabled flags of the known codes are taken, so the list keeps its 15 entries.
    setLanguages(list: readonly LanguagePreference[]) {
      languages = mergeStoredLanguages(
        list,
        languages.map((l) => ({ ...l })),
      );
      saveLanguages();
    },
    enabledCodes: () => languages.filter((l) => l.enabled).map((l) => l.code),
    resetLanguages() {
      languages = languages.map((l) => ({ ...l, enabled: l.code === 'en' }));
      saveLanguages();
    },
  };
}

export type SpeechSettings = ReturnType<typeof createSpeechSettings>;
