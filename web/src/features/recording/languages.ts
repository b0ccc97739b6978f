// The capture client's language choice: always these 15 entries in this
// order; only `enabled` changes.
export interface LanguagePreference {
  code: string;
  name: string;
  enabled: boolean;
}

export const LANGUAGES_STORAGE_KEY = 'whisper_language_preferences';

const LANGUAGES: readonly [string, string][] = [
  ['en', 'English'],
  ['nl', 'Dutch'],
  ['de', 'German'],
  ['fr', 'French'],
  ['es', 'Spanish'],
  ['it', 'Italian'],
  ['pt', 'Portuguese'],
  ['uk', 'Ukrainian'],
  ['pl', 'Polish'],
  ['tr', 'Turkish'],
  ['zh', 'Chinese'],
  ['ja', 'Japanese'],
  ['ko', 'Korean'],
  ['ar', 'Arabic'],
  ['hi', 'Hindi'],
];
const FIRST_START_ENABLED = new Set(['en', 'nl']);

export function defaultLanguages(): LanguagePreference[] {
  return LANGUAGES.map(([code, name]) => ({ code, name, enabled: FIRST_START_ENABLED.has(code) }));
}

// The stored `enabled` of each known code over the defaults; other entries
// and a value that is no list are passed over.
export function mergeStoredLanguages(stored: unknown, base = defaultLanguages()): LanguagePreference[] {
  if (!Array.isArray(stored)) return base;
  const byCode = new Map(base.map((l) => [l.code, l]));
  for (const entry of stored) {
    const code = (entry as { code?: unknown } | null)?.code;
    const enabled = (entry as { enabled?: unknown } | null)?.enabled;
    const known = typeof code === 'string' ? byCode.get(code) : undefined;
    if (known && typeof enabled === 'boolean') known.enabled = enabled;
  }
  return base;
}

// Keeps the list to one language: the first enabled one, or English when
// none is. Answers the list and what was done, or undefined when it already held one.
export function singleLanguage(list: readonly LanguagePreference[]): { list: LanguagePreference[]; reason: 'multiple' | 'none' } | undefined {
  const enabled = list.filter((l) => l.enabled);
  if (enabled.length === 1) return undefined;
  const keep = enabled.length > 1 ? enabled[0].code : 'en';
  return {
    list: list.map((l) => ({ ...l, enabled: l.code === keep })),
    reason: enabled.length > 1 ? 'multiple' : 'none',
  };
}
