// Ordered rewrite tables. A table is applied row by row; each row replaces
// every match left to right, and a later row sees the earlier rows' output.
// Word boundaries are ASCII-only (JavaScript's \b without the u flag), which is
// what the tables are written for.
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
}

export function literalWordPattern(key: string, ignoreCase = false): RegExp {
  return new RegExp(`\\b${escapeRegExp(key)}\\b`, ignoreCase ? 'gi' : 'g');
}

// The replacement of a literal row is inserted as written ("$" has no meaning).
export function literalRule(pattern: RegExp, value: string): Rule {
  return { pattern, replace: () => value };
}

export function compileRow(row: TableRow): Rule | null {
  if (row.omitted) return null;
  const flags = row.ignoreCase ? 'gi' : 'g';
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
export const wordI = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow =>
  ({ key, value, ignoreCase: true, ...extra });
export const pattern = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow =>
  ({ key, value, kind: 'pattern', ...extra });
export const phrase = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow =>
  ({ key, value, kind: 'phrase', ...extra });

export const omittedRows = (rows: readonly TableRow[]): TableRow[] => rows.filter((row) => row.omitted);
