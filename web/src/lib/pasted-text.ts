// The texts the page keeps to paste (a trigger's replacement, a correction's
// spelling) hold no control character but tabs and line breaks: pasted into
// a terminal, Ctrl+C or Escape in them acts as that key there, ends the
// shell's paste and can run what follows as a command. A CR is a line break
// (files written on Windows have them).
const KEPT = new Set([0x09, 0x0a, 0x0d]);
const isControl = (code: number) => (code < 0x20 && !KEPT.has(code)) || (code >= 0x7f && code <= 0x9f);

// How a user knows the character: the key that types it.
function keyName(character: string): string {
  const code = character.charCodeAt(0);
  if (code === 0x1b) return 'Escape';
  if (code === 0x7f) return 'Delete';
  if (code >= 0x80) return `the control character U+${code.toString(16).toUpperCase().padStart(4, '0')}`;
  return `Ctrl+${String.fromCharCode(code + 0x40)}`;
}

// Why the text cannot be kept for pasting, said to the user; undefined when it can.
// `field` names the text as the form does, e.g. "The replacement text".
export function unpastableReason(text: string, field: string): string | undefined {
  const found = [...text].find((character) => isControl(character.charCodeAt(0)));
  if (found === undefined) return undefined;
  return (
    `${field} contains ${keyName(found)}, an invisible control character. Pasted into a terminal it would act as ` +
    'that key and could run a command. Only tabs and line breaks are allowed.'
  );
}

// Throws the reason when the text cannot be kept for pasting.
export function refuseUnpastable(text: string | undefined, field: string): void {
  const reason = text === undefined ? undefined : unpastableReason(text, field);
  if (reason) throw new Error(reason);
}
