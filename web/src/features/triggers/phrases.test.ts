import { describe, expect, it } from 'vitest';
import { findPhrases } from './phrases';
import { parseVoiceCommand } from './voice-commands';

describe('findPhrases', () => {
  it.each([
    ['Please send it to trigger email.', [['trigger email', 'email', 18]]],
    [
      'TRIGGER Email and plov email',
      [
        ['TRIGGER Email', 'email', 0],
        ['plov email', 'email', 18],
      ],
    ],
    ['trigger e-mail', [['trigger e-mail', 'email', 0]]],
    ['trigger my_key-', [['trigger my_key', 'mykey', 0]]],
    ['trigger trigger email', [['trigger trigger', 'trigger', 0]]],
    ['retrigger email', []],
    ['trigger\t\n email', [['trigger\t\n email', 'email', 0]]],
    ['activeren home', [['activeren home', 'home', 0]]],
    [
      'AUSLÖSER home, вызвать Mail',
      [
        ['AUSLÖSER home', 'home', 0],
        ['вызвать Mail', 'mail', 15],
      ],
    ],
    ['トリガー email', [['トリガー email', 'email', 0]]],
    ['trigger émail', []],
    ['trigger', []],
  ])('%j', (text, expected) => {
    expect(findPhrases(text).map((p) => [p.matchedText, p.keyword, p.startIndex])).toEqual(expected);
  });
});

describe('parseVoiceCommand', () => {
  it.each([
    ['add trigger home equals Main Street 5', { action: 'add', keyword: 'home', replacement: 'main street 5' }],
    ['  Add Plov my home equals a equals b.', { action: 'add', keyword: 'my home', replacement: 'a equals b' }],
    ['Add trigger home equals 12 main street!', { action: 'add', keyword: 'home', replacement: '12 main street' }],
    ['add trigger   equals x', { action: 'add', keyword: '', replacement: 'x' }],
    ['delete trigger email', { action: 'delete', keyword: 'email' }],
    ['Delete trigger email.', { action: 'delete', keyword: 'email' }],
    ['Delete trigger email?!', undefined],
    ['Delete trigger email, please.', undefined],
    ['list triggers', { action: 'list' }],
    ['list plovs', { action: 'list' }],
    ['List triggers.', { action: 'list' }],
    ['Disable trigger phone?', { action: 'disable', keyword: 'phone' }],
    ['enable plov work_mail', { action: 'enable', keyword: 'work_mail' }],
    ['disable trigger email', { action: 'disable', keyword: 'email' }],
    ['disable  trigger email', undefined],
    ['add trigger home equals', undefined],
    ['please add trigger x equals y', undefined],
  ])('%j', (text, expected) => {
    expect(parseVoiceCommand(text)).toEqual(expected);
  });
});
