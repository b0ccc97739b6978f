import { describe, expect, it } from 'vitest';
import { createTextCorrector } from './text-corrector';
import { COMMAND_PATTERNS, ENGLISH_ERRORS, LANGUAGE_CORRECTIONS, NUMBER_FORMATTERS } from './tables';
import { omittedRows } from '../patterns/rules';

const quiet = () => {};
const corrector = createTextCorrector(quiet);

describe('correctText', () => {
  it.each([
    ['', 'en', ''],
    ['   ', 'en', '.'],
    ['  hello   there  ', 'en', 'Hello there.'],
    ['say trigger equals hello', 'en', 'Say trigger equals hello.'],
    ['say trigger equal hello', 'en', 'Say trigger equals hello.'],
    ['say trigger equality', 'en', 'Say trigger equality.'],
    ['ik heb het boek', 'nl', 'Ik heb Het boek.'],
    ['ik heb het boek', 'NL', 'Ik heb Het boek.'],
    ['wow!! great.', 'en', 'Wow! Great.'],
    ['ok . . .', 'en', 'Ok.'],
    ['ok . . .', 'de', 'Ok . .'],
    ['im sure i dont know', 'en', "I'm sure I don't know."],
    ['send an e-mail to my adress', 'en', 'Send an email to my address.'],
    ['trigga email', 'it', 'Trigger email.'],
    ['ad triga email', 'en', 'Add trigger email.'],
    ['at trigger home equals x', 'en', 'Add trigger home equals x.'],
    ['delet trigger home', 'en', 'Delete trigger home.'],
    ['lst triggers or list trigas', 'en', 'List triggers or list triggers.'],
    ['call fiv 5 nain 9', 'en', 'Call 5 5 9 9.'],
    ['one hundred people', 'en', '100 people.'],
    ['we use javascript and github', 'en', 'We use JavaScript and GitHub.'],
    ['thankyou all', 'en', 'Thank you all.'],
    ['hello.World,again', 'en', 'Hello. World, again.'],
    ['c est la vie', 'fr', "C'est la vie."],
    ['voy a el parque de el pueblo', 'es', 'Voy al parque del pueblo.'],
    ['kopieren is baina hood', 'nl', 'Kopiëren is bijna goed.'],
    ['t is mooi', 'nl', 'Het is mooi.'],
    ['kben er', 'nl', 'K ben er.'],
    ['mijn telefon', 'nl', 'Mijn telefoon.'],
  ])('%j (%s) gives %j', (input, language, expected) => {
    expect(corrector.correctText(input, { language })).toBe(expected);
  });

  it('defaults to English when no language is given and treats an empty code as none', () => {
    expect(corrector.correctText('i cant')).toBe("I can't.");
    expect(corrector.correctText('i cant', { language: '' })).toBe('I cant.');
  });

  it('logs a changed text with the given and the resulting text', () => {
    const lines: string[] = [];
    const logged = createTextCorrector((line) => lines.push(line));
    logged.correctText('hello', { language: 'en' });
    logged.correctText('Done.', { language: 'en' });
    expect(lines).toEqual(['TextCorrector initialized', 'Text corrected: "hello" → "Hello."']);
  });
});

describe('rows that would rewrite correct words are not applied', () => {
  it.each([
    ['i think its fine', 'en', 'I think its fine.'],
    ['they were here', 'en', 'They were here.'],
    ['look at this', 'en', 'Look at this.'],
    ['kijk at dit', 'it', 'Kijk at dit.'],
    ['wait for 5 minutes', 'en', 'Wait for 5 minutes.'],
    ['from 3 to 5 she ate 2 and won 3 too 4', 'en', 'From 3 to 5 she ate 2 and won 3 too 4.'],
    ['the user id he lets me', 'en', 'The user id he lets me.'],
    ['an apple a day we react at each node', 'en', 'An apple a day we react at each node.'],
    ['hone your skills', 'en', 'Hone your skills.'],
    ['an ad for ads', 'en', 'An ad for ads.'],
    ['ik wil mijn ma en neef zien', 'nl', 'Ik wil mijn ma en neef zien.'],
    ['een hoed in de hut noch de nok', 'nl', 'Een hoed in De hut noch De nok.'],
    ["zo'n t-shirt is 't", 'nl', "Zo'n t-shirt is 't."],
    ['laat u niet afschrikken', 'nl', 'Laat u niet afschrikken.'],
    ['si no vienes', 'es', 'Si no vienes.'],
    ['ich glaube es ist gut', 'de', 'Ich glaube es ist gut.'],
    ['es ist gut. sie ist hier', 'de', 'Es ist gut. Sie ist hier.'],
  ])('%j (%s) gives %j', (input, language, expected) => {
    expect(corrector.correctText(input, { language })).toBe(expected);
  });

  it('keeps the left-out rows in the tables as data', () => {
    const omitted = [
      ...Object.values(LANGUAGE_CORRECTIONS).flatMap((rows) => omittedRows(rows)),
      ...omittedRows(ENGLISH_ERRORS),
      ...omittedRows(NUMBER_FORMATTERS),
      ...omittedRows(COMMAND_PATTERNS),
    ].map((row) => row.key);
    expect(omitted).toEqual(expect.arrayContaining(['its', 'were', 'wil', 'id', '\\bfor(?=\\s+\\d)']));
  });
});

describe('domain terms', () => {
  it('applies a domain in order, ignoring case, and merges added terms in place', () => {
    const own = createTextCorrector(quiet);
    expect(own.applyDomainCorrections('Jason uses rest api', 'technical')).toBe('JSON uses REST API');
    own.addCustomTerms('technical', { jason: 'Jason', 'web rtc': 'WebRTC' });
    expect(own.applyDomainCorrections('jason likes web rtc', 'technical')).toBe('Jason likes WebRTC');
    own.addCustomTerms('music', { 'hip hop': 'hip-hop' });
    expect(own.correctText('i like hip hop', { language: 'en', domain: 'music' })).toBe('I like hip-hop.');
    expect(own.applyDomainCorrections('jason', 'unknown')).toBe('jason');
  });

  it('takes a spoken form with pattern characters literally', () => {
    const own = createTextCorrector(quiet);
    own.addCustomTerms('x', { 'c++ lang': 'C++', 'a.b': 'AB' });
    expect(own.applyDomainCorrections('c++ lang and axb and a.b', 'x')).toBe('C++ and axb and AB');
  });
});
