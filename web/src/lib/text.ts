// Small text helpers the stores and the rule tables share.

// Makes a text match itself, and only itself, inside a pattern. "-" is
// special only inside a character class, and escaping it outside one is an
// error under the u flag.
export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

// Replaces each span of the original text (spans do not overlap), in one
// pass, so a long text with many spans costs no more than its length.
export function replaceSpans(text: string, spans: readonly { startIndex: number; endIndex: number; text: string }[]): string {
  const pieces: string[] = [];
  let at = 0;
  for (const span of [...spans].sort((a, b) => a.startIndex - b.startIndex)) {
    pieces.push(text.slice(at, span.startIndex), span.text);
    at = span.endIndex;
  }
  pieces.push(text.slice(at));
  return pieces.join('');
}

// A count with its noun: "1 trigger", "0 triggers", "3 triggers".
export function counted(count: number, one: string, many = `${one}s`): string {
  return `${count} ${count === 1 ? one : many}`;
}
