import { describe, expect, it } from 'vitest';
import { addJoinedClauseCommas } from './joined-clauses';
import { VERB_FORMS } from './tables';

// The rule as the backtracking pattern it was first written as: the scan must
// give exactly its result.
const PATTERN = /\b([A-Za-z]+\s+[A-Za-z]+(?:\s+[A-Za-z]+)*)\s+(and|or)\s+([A-Za-z]+\s+[A-Za-z]+)/g;
const byPattern = (text: string) =>
  text.replace(PATTERN, (match, before: string, joiner: string, after: string) => {
    const verb = (t: string) => VERB_FORMS.some((v) => t.toLowerCase().includes(v));
    return verb(before) && verb(after) && before.split(' ').length >= 3 ? `${before}, ${joiner} ${after}` : match;
  });

describe('commas between joined clauses, in one pass with the result of the pattern', () => {
  it.each([
    ['i think this is good and that was nice', 'i think this is good, and that was nice'],
    ['we went to London and they went to Paris', 'we went to London and they went to Paris'],
    ['this is it and that is all and we were done', 'this is it and that is all, and we were done'],
    ['it is here and so was he. it is here or so was she', 'it is here, and so was he. it is here, or so was she'],
    ['3it is so good and it was', '3it is so good, and it was'],
    ['he is and was', 'he is and was'],
    ['it is fine and\n  it was  fine', 'it is fine, and it was  fine'],
    ['', ''],
  ])('%j gives %j', (text, expected) => {
    expect(addJoinedClauseCommas(text)).toBe(expected);
    expect(byPattern(text)).toBe(expected);
  });

  it('agrees with the pattern on generated texts of words, joiners, digits, marks and spaces', () => {
    let seed = 7;
    const next = (n: number) => {
      seed = (seed * 16807) % 2147483647;
      return seed % n;
    };
    const pieces = [
      'and',
      'or',
      'is',
      'was',
      'do',
      'London',
      'it',
      'we',
      'AND',
      'andor',
      'x',
      '3',
      '_',
      '.',
      ',',
      'é',
      "'",
      '-',
      ' ',
      ' ',
      ' ',
      '  ',
      '\n',
      '\u00a0',
    ];
    for (let round = 0; round < 3000; round++) {
      let text = '';
      const length = 1 + next(40);
      for (let p = 0; p < length; p++) text += pieces[next(pieces.length)] + (next(3) ? ' ' : '');
      expect(addJoinedClauseCommas(text), text).toBe(byPattern(text));
    }
  });
});
