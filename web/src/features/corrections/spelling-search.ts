// Finds a spelling in a transcript as plain text, ignoring letter case, and
// only as a whole word (no ASCII letter, digit or underscore on either side).
// User text is searched as plain text, never turned into a pattern.

const isWordUnit = (code: number) =>
  (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 95;

// Folds each UTF-16 unit on its own, so a folded text keeps every index.
const foldUnit = (unit: string) => {
  const lower = unit.toLowerCase();
  return lower.length === 1 ? lower : unit;
};
// eslint-disable-next-line no-control-regex -- the whole ASCII range, control characters included
export const foldCase = (text: string) => (/^[\x00-\x7f]*$/.test(text) ? text.toLowerCase() : Array.from(
  { length: text.length }, (_, i) => foldUnit(text[i])).join(''));

export interface FoundSpan {
  text: string;
  startIndex: number;
  endIndex: number;
}

// `folded` is foldCase(transcript), for callers that search one text often.
export function findWholeWord(transcript: string, candidate: string, folded = foldCase(transcript)): FoundSpan | undefined {
  if (!candidate) return undefined;
  const needle = foldCase(candidate);
  for (let start = folded.indexOf(needle); start !== -1; start = folded.indexOf(needle, start + 1)) {
    const end = start + needle.length;
    if (start > 0 && isWordUnit(transcript.charCodeAt(start - 1))) continue;
    if (end < transcript.length && isWordUnit(transcript.charCodeAt(end))) continue;
    return { text: transcript.slice(start, end), startIndex: start, endIndex: end };
  }
  return undefined;
}
