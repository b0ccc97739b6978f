// Finds a spelling in a transcript as plain text, ignoring letter case, and
// only as a whole word (no ASCII letter, digit or underscore on either side).
// User text is compared character by character, never turned into a pattern.

const isWordUnit = (code: number) =>
  (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 95;

const fold = (unit: string) => {
  const lower = unit.toLowerCase();
  return lower.length === 1 ? lower : unit;
};

export interface FoundSpan {
  text: string;
  startIndex: number;
  endIndex: number;
}

export function findWholeWord(transcript: string, candidate: string): FoundSpan | undefined {
  if (!candidate) return undefined;
  const haystack = Array.from({ length: transcript.length }, (_, i) => fold(transcript[i]));
  const needle = Array.from({ length: candidate.length }, (_, i) => fold(candidate[i]));
  const last = haystack.length - needle.length;
  for (let start = 0; start <= last; start++) {
    let same = true;
    for (let k = 0; k < needle.length && same; k++) same = haystack[start + k] === needle[k];
    if (!same) continue;
    const end = start + needle.length;
    if (start > 0 && isWordUnit(transcript.charCodeAt(start - 1))) continue;
    if (end < transcript.length && isWordUnit(transcript.charCodeAt(end))) continue;
    return { text: transcript.slice(start, end), startIndex: start, endIndex: end };
  }
  return undefined;
}
