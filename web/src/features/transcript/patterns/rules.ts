// Ordered rewrite tables. A table is applied row by row; each row replaces
// every match left to right, and a later row sees the earlier rows' output.
// A literal row matches as a whole word: not inside a longer word of any
// script, so "belgië" is found and "im" is not found in "imé". Full patterns
// keep their own \b and \w, which are ASCII.
import { escapeRegExp } from '../../../lib/text';

export interface Rule {
  readonly pattern: RegExp;
  // A string may use $1, $2; a function gets the match.
  readonly replace: string | ((match: string, ...groups: string[]) => string);
}

// One row of a table as data. A row marked `omitted` is not applied (it would
// rewrite correct, common words in ordinary text) but stays in the table.
export interface TableRow {
  readonly key: string;
  readonly value: string;
  // How the key is matched: literally between word boundaries (default),
  // literally without boundaries, or as a full pattern.
  readonly kind?: 'word' | 'phrase' | 'pattern';
  readonly ignoreCase?: boolean;
  // A full pattern that narrows where the row applies (replaces the key's own).
  readonly limitedTo?: string;
  // Why the row is not applied.
  readonly omitted?: string;
  // An English word: the row applies only to English text.
  readonly englishOnly?: boolean;
}

// A letter, mark, digit or underscore of any script: what a whole word may
// not touch on either side.
export const WORD_CHARACTER = '[\\p{L}\\p{M}\\p{N}_]';

// `source` is pattern text, matched only where it stands as a whole word.
export function wholeWordPattern(source: string, ignoreCase = false): RegExp {
  return new RegExp(`(?<!${WORD_CHARACTER})(?:${source})(?!${WORD_CHARACTER})`, ignoreCase ? 'giu' : 'gu');
}

export function literalWordPattern(key: string, ignoreCase = false): RegExp {
  return wholeWordPattern(escapeRegExp(key), ignoreCase);
}

// The replacement of a literal row is inserted as written ("$" has no meaning).
export function literalRule(pattern: RegExp, value: string): Rule {
  return { pattern, replace: () => value };
}

export function compileRow(row: TableRow): Rule | null {
  if (row.omitted) return null;
  const flags = row.ignoreCase ? 'giu' : 'gu';
  if (row.limitedTo !== undefined) return { pattern: new RegExp(row.limitedTo, flags), replace: row.value };
  switch (row.kind ?? 'word') {
    case 'word':
      return literalRule(literalWordPattern(row.key, row.ignoreCase), row.value);
    case 'phrase':
      return literalRule(new RegExp(escapeRegExp(row.key), flags), row.value);
    case 'pattern':
      return { pattern: new RegExp(row.key, flags), replace: row.value };
  }
}

export function compileTable(rows: readonly TableRow[]): Rule[] {
  const rules: Rule[] = [];
  for (const row of rows) {
    const rule = compileRow(row);
    if (rule) rules.push(rule);
  }
  return rules;
}

export function applyRule(text: string, rule: Rule): string {
  rule.pattern.lastIndex = 0;
  return text.replace(rule.pattern, rule.replace as string);
}

export function applyRules(text: string, rules: readonly Rule[]): string {
  let current = text;
  for (const rule of rules) current = applyRule(current, rule);
  return current;
}

// Shorthands for writing tables as data.
export const word = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow => ({ key, value, ...extra });
export const wordI = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow => ({ key, value, ignoreCase: true, ...extra });
export const pattern = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow => ({ key, value, kind: 'pattern', ...extra });
export const phrase = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow => ({ key, value, kind: 'phrase', ...extra });

export const omittedRows = (rows: readonly TableRow[]): TableRow[] => rows.filter((row) => row.omitted);
