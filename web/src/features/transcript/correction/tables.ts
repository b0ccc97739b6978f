// The transcript corrector's fixed tables, in application order.
import { pattern, phrase, word, type TableRow } from '../patterns/rules';
import { GLUED_COMMA, GLUED_PERIOD } from '../patterns/sentences';

const CORRECT_WORD = 'rewrites a correct, common word in ordinary text';

// Limits a row to the start of a sentence: the start of the text, or after a
// terminal mark and white space.
const atSentenceStart = (key: string): string => `(?<=^|[.!?]\\s+)\\b${key}\\b`;
// Limits a one-letter row to a standalone letter: not part of "'t", "'n" or
// a hyphenated word such as "t-shirt".
const standaloneLetter = (letter: string): string => `(?<![\\w'’-])${letter}(?![\\w'’-])`;

const en: TableRow[] = [
  word('wont', "won't"), word('cant', "can't"), word('dont', "don't"), word('im', "I'm"), word('ive', "I've"),
  word('id', "I'd", { omitted: CORRECT_WORD }),
  word('thats', "that's"),
  word('lets', "let's", { omitted: CORRECT_WORD }),
  word('weve', "we've"), word('theyre', "they're"), word('youre', "you're"), word('whos', "who's"),
  word('wouldnt', "wouldn't"), word('couldnt', "couldn't"), word('shouldnt', "shouldn't"), word('isnt', "isn't"),
  word('arent', "aren't"), word('hasnt', "hasn't"), word('havent', "haven't"), word('wasnt', "wasn't"),
  word('werent', "weren't"), word('i', 'I'), word('google', 'Google'), word('microsoft', 'Microsoft'),
  word('apple', 'Apple', { omitted: CORRECT_WORD }),
  word('amazon', 'Amazon'), word('facebook', 'Facebook'), word('instagram', 'Instagram'), word('twitter', 'Twitter'),
  word('youtube', 'YouTube'), word('linkedin', 'LinkedIn'), word('github', 'GitHub'),
  word('javascript', 'JavaScript'), word('typescript', 'TypeScript'),
  word('react', 'React', { omitted: CORRECT_WORD }),
  word('angular', 'Angular', { omitted: CORRECT_WORD }),
  word('vue', 'Vue'),
  word('node', 'Node', { omitted: CORRECT_WORD }),
  word('thankyou', 'thank you'),
  phrase('one hundred', '100'), phrase('two hundred', '200'), phrase('three hundred', '300'),
  phrase('four hundred', '400'), phrase('five hundred', '500'), phrase('one thousand', '1000'),
  phrase('ten thousand', '10000'), phrase('one million', '1000000'),
];

const nl: TableRow[] = [
  word('ik heb', 'Ik heb'), word('het is', 'Het is'), word('er is', 'Er is'), word('dat is', 'Dat is'),
  word('dit is', 'Dit is'), word('ik ben', 'Ik ben'), word('hij is', 'Hij is'), word('zij is', 'Zij is'),
  word('wij zijn', 'Wij zijn'), word('jullie zijn', 'Jullie zijn'), word('zij zijn', 'Zij zijn'),
  word('we hebben', 'We hebben'), word('we zijn', 'We zijn'), word('ik zou', 'Ik zou'), word('ik wil', 'Ik wil'),
  word('ik kan', 'Ik kan'), word('ik moet', 'Ik moet'), word('ik denk', 'Ik denk'), word('ik vind', 'Ik vind'),
  word('ik weet', 'Ik weet'), word('ik zie', 'Ik zie'), word('ik hoor', 'Ik hoor'), word('ik zeg', 'Ik zeg'),
  word('ik vraag', 'Ik vraag'), word('ik geef', 'Ik geef'), word('ik neem', 'Ik neem'), word('ik doe', 'Ik doe'),
  word('ik maak', 'Ik maak'), word('ik ga', 'Ik ga'), word('ik kom', 'Ik kom'),
  word('oké, laat u dit', 'Oké, laten we dit', { omitted: CORRECT_WORD }),
  word('okei, laatudit', 'Oké, laten we dit'), word('okei, laat u dit', 'Oké, laten we dit'),
  word('okei, laatudit nog ei vihjes probera', 'Oké, laten we dit nog even proberen'),
  word('oké, laat u dit nog even gesproberen', 'Oké, laten we dit nog even proberen'),
  word('laat u dit', 'laten we dit', { omitted: CORRECT_WORD }),
  word('laat u', 'laten we', { omitted: CORRECT_WORD }),
  word('laten u', 'laten we', { omitted: CORRECT_WORD }),
  word('even gesproberen', 'even proberen'), word('nog ei vihjes', 'nog even'), word('probera', 'proberen'),
  word('gesproberen', 'proberen'), word('dorva lint', 'Dorvalint'), word('dorvalint', 'Dorvalint'),
  word('kopieren', 'kopiëren'), word('baina', 'bijna'), word('baina hood', 'bijna goed'),
  word('baina hoet', 'bijna goed'), word('baina hoed', 'bijna goed'), word('byna hood', 'bijna goed'),
  word('biena goed', 'bijna goed'), word('bijna hoet', 'bijna goed'), word('bijna hood', 'bijna goed'),
  word('weinig goed', 'bijna goed', { omitted: CORRECT_WORD }),
  word('weinig hood', 'bijna goed'), word('weinig hoet', 'bijna goed'), word('wenig goed', 'bijna goed'),
  word('wenig hood', 'bijna goed'), word('hood', 'goed'), word('hoet', 'goed'),
  word('hoed', 'goed', { omitted: CORRECT_WORD }),
  word('goet', 'goed'), word('need', 'niet'),
  word('neef', 'niet', { omitted: CORRECT_WORD }),
  word('wil', 'wel', { omitted: CORRECT_WORD }),
  word('wèl', 'wel'), word('mar', 'maar'),
  word('ma', 'maar', { omitted: CORRECT_WORD }),
  word('efe', 'even'), word('efen', 'even'), word('eeven', 'even'),
  word('noch', 'nog', { omitted: CORRECT_WORD }),
  word('nok', 'nog', { omitted: CORRECT_WORD }),
  word('noh', 'nog'),
  word('n', 'een', { limitedTo: standaloneLetter('n') }),
  word('un', 'een'),
  word('t', 'het', { limitedTo: standaloneLetter('t') }),
  word('hut', 'het', { omitted: CORRECT_WORD }),
  word('du', 'de'), word('duh', 'de'), word('det', 'dat'), word('ies', 'is'), word('iss', 'is'),
  word('sijn', 'zijn'), word('zein', 'zijn'), word('hebbu', 'hebben'),
];

const germanStart = (key: string, value: string): TableRow => word(key, value, { limitedTo: atSentenceStart(key) });
const de: TableRow[] = [
  germanStart('ich habe', 'Ich habe'), germanStart('es ist', 'Es ist'), germanStart('wie geht', 'Wie geht'),
  germanStart('das ist', 'Das ist'), germanStart('ich bin', 'Ich bin'), germanStart('du bist', 'Du bist'),
  germanStart('er ist', 'Er ist'), germanStart('sie ist', 'Sie ist'), germanStart('wir sind', 'Wir sind'),
  germanStart('ihr seid', 'Ihr seid'), germanStart('sie sind', 'Sie sind'),
];

const fr: TableRow[] = [
  word('j ai', "j'ai"), word('c est', "c'est"), word('s il', "s'il"), word('n est', "n'est"), word('d un', "d'un"),
  word('d une', "d'une"), word('l on', "l'on"), word('qu il', "qu'il"), word('qu elle', "qu'elle"), word('qu on', "qu'on"),
];

const es: TableRow[] = [
  word('por que', 'porque'),
  word('si no', 'sino', { omitted: CORRECT_WORD }),
  word('a el', 'al'), word('de el', 'del'),
];

export const LANGUAGE_CORRECTIONS: Readonly<Record<string, readonly TableRow[]>> = { en, nl, de, fr, es };

// "([a-z])\.([A-Z])" → "$1. $2" and "([a-z]),([A-Za-z])" → "$1, $2", not inside an address or a file name.
const spacingAfterMarks: TableRow[] = [pattern(GLUED_PERIOD, '$1. $2'), pattern(GLUED_COMMA, '$1, $2')];

export const ENGLISH_ERRORS: readonly TableRow[] = [
  pattern('\\bi\\s', 'I '), word("i'm", "I'm"), word("i'll", "I'll"), word("i've", "I've"), word("i'd", "I'd"),
  word('im', "I'm"), word('dont', "don't"), word('wont', "won't"), word('cant', "can't"), word('isnt', "isn't"),
  word('arent', "aren't"), word('wasnt', "wasn't"), word('werent', "weren't"), word('hasnt', "hasn't"),
  word('havent', "haven't"), word('hadnt', "hadn't"), word('couldnt', "couldn't"), word('shouldnt', "shouldn't"),
  word('lets', "let's", { omitted: CORRECT_WORD }),
  word('thats', "that's"), word('whats', "what's"), word('whos', "who's"), word('hes', "he's"), word('shes', "she's"),
  word('its', "it's", { omitted: CORRECT_WORD }),
  word('theyre', "they're"),
  word('were', "we're", { omitted: CORRECT_WORD }),
  word('youre', "you're"),
  ...spacingAfterMarks,
  pattern('\\s+', ' '), pattern('\\s+\\.', '.'), pattern('\\s+,', ','), pattern('\\s+\\?', '?'), pattern('\\s+!', '!'),
  pattern('\\s+:', ':'), pattern('\\s+;', ';'),
  word('e-mail', 'email'), word('e mail', 'email'), word('eemail', 'email'), word('emale', 'email'),
  word('imail', 'email'), word('amail', 'email'), word('fone', 'phone'), word('telefone', 'phone'), word('phon', 'phone'),
  word('ohone', 'phone'),
  word('hone', 'phone', { omitted: CORRECT_WORD }),
  word('adres', 'address'), word('adress', 'address'), word('addres', 'address'), word('addrss', 'address'),
  word('signatur', 'signature'), word('signatue', 'signature'), word('signiture', 'signature'),
];

export const DUTCH_ERRORS: readonly TableRow[] = [
  pattern('\\bik\\s', 'Ik '), pattern('\\bhij\\s', 'Hij '), pattern('\\bzij\\s', 'Zij '), pattern('\\bhet\\s', 'Het '),
  pattern('\\bde\\s', 'De '), pattern('\\been\\s', 'Een '), pattern('\\bdat\\s', 'Dat '), pattern('\\bdit\\s', 'Dit '),
  word('tis', 't is'), word('kis', 'k is'), word('kben', 'k ben'), word('kheb', 'k heb'), word('tmoet', 't moet'),
  word('tkan', 't kan'), word('twordt', 't wordt'),
  ...spacingAfterMarks,
  pattern('\\s+', ' '), word('telefon', 'telefoon'), word('telofoon', 'telefoon'),
];

// A number word right before white space and a digit.
const beforeDigit = (key: string, value: string, extra: Partial<TableRow> = {}): TableRow =>
  pattern(`\\b${key}(?=\\s+\\d)`, value, extra);
export const NUMBER_FORMATTERS: readonly TableRow[] = [
  beforeDigit('won', '1', { omitted: CORRECT_WORD }),
  beforeDigit('to', '2', { omitted: CORRECT_WORD }),
  beforeDigit('too', '2', { omitted: CORRECT_WORD }),
  beforeDigit('tree', '3', { omitted: CORRECT_WORD }),
  beforeDigit('for', '4', { omitted: CORRECT_WORD }),
  beforeDigit('fore', '4', { omitted: CORRECT_WORD }),
  beforeDigit('fiv', '5'), beforeDigit('siks', '6'), beforeDigit('sevn', '7'),
  beforeDigit('ate', '8', { omitted: CORRECT_WORD }),
  beforeDigit('nien', '9'), beforeDigit('nain', '9'), beforeDigit('zero', '0'),
];

const beforeTrigger = (key: string): string => `\\b${key}(?= trigger\\b)`;
export const COMMAND_PATTERNS: readonly TableRow[] = [
  word('triga', 'trigger'), word('trigga', 'trigger'), word('triger', 'trigger'), word('triggor', 'trigger'),
  word('triggr', 'trigger'), word('tirgger', 'trigger'), word('trgger', 'trigger'), word('ad trigger', 'add trigger'),
  word('ads trigger', 'add trigger'), word('at trigger', 'add trigger'), word('add triga', 'add trigger'),
  word('add triger', 'add trigger'), word('delet trigger', 'delete trigger'), word('delete triga', 'delete trigger'),
  word('delete triger', 'delete trigger'), word('lst triggers', 'list triggers'), word('list trigers', 'list triggers'),
  word('list trigas', 'list triggers'),
  phrase('trigger equels', 'trigger equals', { ignoreCase: true }),
  pattern('trigger equal(?!\\w)', 'trigger equals', { ignoreCase: true }),
  phrase('trigger eqals', 'trigger equals', { ignoreCase: true }),
  phrase('trigger ekwals', 'trigger equals', { ignoreCase: true }),
  phrase('trigger equales', 'trigger equals', { ignoreCase: true }),
  word('ad', 'add', { limitedTo: beforeTrigger('ad') }),
  word('ads', 'add', { limitedTo: beforeTrigger('ads') }),
  word('at', 'add', { limitedTo: beforeTrigger('at') }),
  word('delet', 'delete'), word('delte', 'delete'), word('deleet', 'delete'), word('lst', 'list'),
];

export type DomainTerms = Map<string, string>;

export function initialDomainTerms(): Map<string, DomainTerms> {
  return new Map<string, DomainTerms>([
    ['technical', new Map([
      ['jason', 'JSON'], ['javascript', 'JavaScript'], ['type script', 'TypeScript'], ['react', 'React'],
      ['node js', 'Node.js'], ['api', 'API'], ['rest api', 'REST API'], ['graph q l', 'GraphQL'], ['u i', 'UI'],
      ['u x', 'UX'], ['c s s', 'CSS'], ['html', 'HTML'],
    ])],
    ['medical', new Map([['covid', 'COVID-19'], ['mrna', 'mRNA'], ['pcr', 'PCR'], ['ct scan', 'CT scan'], ['mri', 'MRI']])],
    ['legal', new Map([['gdpr', 'GDPR'], ['hipaa', 'HIPAA'], ['nda', 'NDA'], ['llc', 'LLC']])],
  ]);
}
