// Finds a spelling in a transcript as plain text, ignoring letter case, and
// only as a whole word (no ASCII letter, digit or underscore on either side).
// User text is searched as plain text, never turned into a pattern.

const isWordUnit = (code: number) => (code >= 48 && code <= 57) || (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || code === 95;

// A text in lower case, folded one code point at a time so that the
// transcript and a spelling fold alike, with the place in the original of
// each folded code point: "İ" folds to two units ("i̇"), and a find must
// still point into the transcript.
export interface FoldedText {
  text: string;
  // Folded index → original index, where a code point's fold begins
  // (and at the end); -1 inside a longer fold.
  origin: Int32Array | undefined;
}

export function foldCase(text: string): FoldedText {
  // ASCII folds unit for unit.
  // eslint-disable-next-line no-control-regex -- the whole ASCII range, control characters included
  if (/^[\x00-\x7f]*$/.test(text)) return { text: text.toLowerCase(), origin: undefined };
  let folded = '';
  const origins: number[] = [];
  let at = 0;
  for (const ch of text) {
    const lower = ch.toLowerCase();
    origins.push(at);
    for (let k = 1; k < lower.length; k++) origins.push(-1);
    folded += lower;
    at += ch.length;
  }
  origins.push(at);
  return { text: folded, origin: Int32Array.from(origins) };
}

export interface FoundSpan {
  text: string;
  startIndex: number;
  endIndex: number;
}

// `folded` is foldCase(transcript), for callers that search one text often.
export function findWholeWord(transcript: string, candidate: string, folded: FoldedText = foldCase(transcript)): FoundSpan | undefined {
  if (!candidate) return undefined;
  const needle = foldCase(candidate).text;
  const origin = folded.origin;
  for (let at = folded.text.indexOf(needle); at !== -1; at = folded.text.indexOf(needle, at + 1)) {
    const start = origin ? origin[at] : at;
    const end = origin ? origin[at + needle.length] : at + needle.length;
    // A find that begins or ends inside one letter's fold is no find.
    if (start < 0 || end < 0) continue;
    if (start > 0 && isWordUnit(transcript.charCodeAt(start - 1))) continue;
    if (end < transcript.length && isWordUnit(transcript.charCodeAt(end))) continue;
    return { text: transcript.slice(start, end), startIndex: start, endIndex: end };
  }
  return undefined;
}
