// The comma before "and" or "or" that joins two clauses, found in one pass.
//
// The rule, as a pattern, is \b([A-Za-z]+\s+[A-Za-z]+(?:\s+[A-Za-z]+)*)\s+(and|or)\s+([A-Za-z]+\s+[A-Za-z]+)
// scanned left to right. Run as a pattern it backtracks over every run of
// plain words once per start position, which is quadratic on the
// unpunctuated text a recogniser produces. The same result comes from
// looking at each run of words once:
// - a run is ASCII letter words separated only by white space; a word
//   followed by anything else (a mark, a digit, another letter) ends it;
// - a match can only begin at the run's first word (or its second, when the
//   first is glued to a digit or underscore and so has no word boundary);
//   when it cannot begin there, it cannot begin later in the run either;
// - the first clause takes as many words as it can, so the joining word is
//   the last "and" or "or" that still has two words of the run after it;
// - the match ends at the second of those words, and nothing after it in
//   the run can match again.
import { VERB_FORMS } from './tables';

const isLetter = (code: number) => (code >= 65 && code <= 90) || (code >= 97 && code <= 122);
const isWordCharacter = (code: number) => isLetter(code) || (code >= 48 && code <= 57) || code === 95;

// The characters \s matches.
function isWhiteSpace(code: number): boolean {
  if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

const hasVerbForm = (text: string) => {
  const lower = text.toLowerCase();
  return VERB_FORMS.some((verb) => lower.includes(verb));
};

function joined(before: string, joiner: string, after: string): string | undefined {
  return hasVerbForm(before) && hasVerbForm(after) && before.split(' ').length >= 3 ? `${before}, ${joiner} ${after}` : undefined;
}

export function addJoinedClauseCommas(text: string): string {
  const n = text.length;
  let out = '';
  let copied = 0;
  // Word spans of the current run, reused from run to run.
  const starts: number[] = [];
  const ends: number[] = [];
  let i = 0;
  while (i < n) {
    if (!isLetter(text.charCodeAt(i))) {
      i++;
      continue;
    }
    starts.length = 0;
    ends.length = 0;
    let at = i;
    for (;;) {
      let end = at;
      while (end < n && isLetter(text.charCodeAt(end))) end++;
      starts.push(at);
      ends.push(end);
      let next = end;
      while (next < n && isWhiteSpace(text.charCodeAt(next))) next++;
      if (next === end || next >= n || !isLetter(text.charCodeAt(next))) break;
      at = next;
    }
    const last = starts.length - 1;
    i = ends[last];
    const first = starts[0] === 0 || !isWordCharacter(text.charCodeAt(starts[0] - 1)) ? 0 : 1;
    let join = -1;
    for (let k = last - 2; k >= first + 2; k--) {
      const word = text.slice(starts[k], ends[k]);
      if (word === 'and' || word === 'or') {
        join = k;
        break;
      }
    }
    if (join === -1) continue;
    const before = text.slice(starts[first], ends[join - 1]);
    const joiner = text.slice(starts[join], ends[join]);
    const after = text.slice(starts[join + 1], ends[join + 2]);
    const replacement = joined(before, joiner, after);
    if (replacement === undefined) continue;
    out += text.slice(copied, starts[first]) + replacement;
    copied = ends[join + 2];
  }
  return copied === 0 ? text : out + text.slice(copied);
}
