// The category filter of a list tab: "all", then each category the list holds,
// in list order (a record without one counts as the tab's default).
export function categoryChoices(records: readonly { category?: string }[], fallback: string): string[] {
  return ['all', ...new Set(records.map((r) => r.category || fallback))];
}

// How many categories the records are in.
export const categoryCount = (records: readonly { category?: string }[], fallback: string) => categoryChoices(records, fallback).length - 1;

// The filter's options: the choices, and the current choice even when no record holds it any more.
export function filterOptions(choices: readonly string[], current: string): string[] {
  return choices.includes(current) ? [...choices] : [...choices, current];
}

export function inCategory<T extends { category?: string }>(records: readonly T[], choice: string, fallback: string): T[] {
  return choice === 'all' ? [...records] : records.filter((r) => (r.category || fallback) === choice);
}

export const capitalised = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);
