// Small text helpers the stores and the rule tables share.

// Makes a text match itself, and only itself, inside a pattern. "-" is
// special only inside a character class, and escaping it outside one is an
// error under the u flag.
export function escapeRegExp(text: string): string {
  return text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
}

// Replaces spans from the last to the first, so earlier indices stay valid.
export function replaceSpans(text: string, spans: readonly { startIndex: number; endIndex: number; text: string }[]): string {
  let result = text;
  for (const span of [...spans].sort((a, b) => b.startIndex - a.startIndex)) {
    result = result.slice(0, span.startIndex) + span.text + result.slice(span.endIndex);
  }
  return result;
}
