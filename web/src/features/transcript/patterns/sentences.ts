// Sentence starts and the space after a sentence mark, as both clean-up
// stages see them.

// Words whose dot ends the word, not the sentence.
const ABBREVIATIONS: ReadonlySet<string> = new Set(['mr', 'mrs', 'ms', 'dr', 'prof', 'sr', 'jr', 'st', 'vs', 'dhr', 'mevr', 'bijv']);
// "U.S.", "e.g.", "a.m.": two or more single letters, each with its dot.
const DOTTED_INITIALISM = /^(?:\p{L}\.){2,}$/u;
const isSpace = (ch: string) => /\s/.test(ch);

// Whether the "." at `markIndex` ends an abbreviation or a dotted initialism.
export function endsAbbreviation(text: string, markIndex: number): boolean {
  if (text[markIndex] !== '.') return false;
  let start = markIndex;
  while (start > 0 && !isSpace(text[start - 1])) start--;
  const token = text.slice(start, markIndex + 1).replace(/^[^\p{L}]+/u, '');
  return ABBREVIATIONS.has(token.slice(0, -1).toLowerCase()) || DOTTED_INITIALISM.test(token);
}

const SENTENCE_START = /(^|([.!?])\s+)([a-z])/g;

// Upper-cases an ASCII lower-case letter that begins the text or follows
// ".", "!" or "?" and white space, except after "Mr.", "e.g." and the like.
export function capitaliseSentenceStarts(text: string): string {
  return text.replace(SENTENCE_START, (match, lead: string, mark: string | undefined, letter: string, offset: number) =>
    mark && endsAbbreviation(text, offset) ? match : lead + letter.toUpperCase(),
  );
}

// A mark glued to the next word gets its space ("sentence.Next",
// "wait,what"), except inside a token that is no sentence: an address, a
// path, a host or file name ("mail.Google.com", "README.md") or an initialism
// ("U.S"). Such a token holds "@", "/" or "\", or another dotted part; in a
// file name or host name the letter after the dot is lower-case, and before
// the dot of an initialism stands a capital.
const NOT_AFTER_ADDRESS = '(?<![@/\\\\.]\\S*)';
const NOT_BEFORE_ADDRESS = '(?!\\S*(?:[@/\\\\]|\\.\\w))';
// Groups: the letter before, the letter after; with the u flag.
export const GLUED_PERIOD = `${NOT_AFTER_ADDRESS}([a-z])\\.([A-Z])${NOT_BEFORE_ADDRESS}`;
export const GLUED_COMMA = `${NOT_AFTER_ADDRESS}([a-z]),([A-Za-z])${NOT_BEFORE_ADDRESS}`;
const GLUED_MARK = new RegExp(`${NOT_AFTER_ADDRESS}(?:(?<![A-Z])[.!?](?=[A-Z])|,(?=[A-Za-z]))${NOT_BEFORE_ADDRESS}`, 'gu');

// The enhancer's rule: a space after ",", ".", "!" or "?" glued to a letter.
export function spaceGluedMarks(text: string): string {
  return text.replace(GLUED_MARK, '$& ');
}
