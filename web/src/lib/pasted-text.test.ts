import { describe, expect, it } from 'vitest';
import { refuseUnpastable, unpastableReason } from './pasted-text';

const reason = (key: string) =>
  `The replacement text contains ${key}, an invisible control character. Pasted into a terminal it would act as that key and ` +
  'could run a command. Only tabs and line breaks are allowed.';

describe('texts kept for pasting', () => {
  it.each([
    ['Ctrl+C', '\u0003        touch FILE\r', reason('Ctrl+C')],
    ['Ctrl+Z', 'a\u001ab', reason('Ctrl+Z')],
    ['Ctrl+\\', '\u001c rm', reason('Ctrl+\\')],
    ['Ctrl+U after Ctrl+C', '\u0003\u0015 x', reason('Ctrl+C')],
    ['the end of a bracketed paste', '\u001b[201~ x', reason('Escape')],
    ['NUL', 'a\u0000b', reason('Ctrl+@')],
    ['a vertical tab', 'a\u000bb', reason('Ctrl+K')],
    ['DEL', 'a\u007f', reason('Delete')],
    ['a C1 control', 'a\u009b201~', reason('the control character U+009B')],
  ])('refuses %s, naming the key that types it', (_name, text, expected) => {
    expect(unpastableReason(text, 'The replacement text')).toBe(expected);
    expect(() => refuseUnpastable(text, 'The replacement text')).toThrow(expected);
  });

  it.each([
    ['plain text', 'Room 4, second floor'],
    ['tabs and line breaks', 'a\tb\nc\r\nd\re'],
    ['letters beyond ASCII and a no-break space', 'Nguyễn\u00a0😀 €'],
    ['an empty text', ''],
  ])('keeps %s', (_name, text) => {
    expect(unpastableReason(text, 'The replacement text')).toBeUndefined();
    expect(() => refuseUnpastable(text, 'The replacement text')).not.toThrow();
  });
});
