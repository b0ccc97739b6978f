// The enhancer's fixed tables, in application order.
import { pattern, wordI, word, type TableRow } from '../patterns/rules';

const CORRECT_WORD = 'rewrites a correct, common word in ordinary text';

// A proper-noun row: the key is matched between word boundaries without
// regard to case; a key given alone is written with a capital first letter.
export interface ProperNoun {
  readonly key: string;
  readonly written: string;
  readonly omitted?: string;
}
const noun = (key: string, written?: string, omitted?: string): ProperNoun =>
  ({ key, written: written ?? key.charAt(0).toUpperCase() + key.slice(1), ...(omitted ? { omitted } : {}) });
const nouns = (...keys: string[]): ProperNoun[] => keys.map((key) => noun(key));
const lowerCase = (...keys: string[]): ProperNoun[] => keys.map((key) => noun(key, key));

export const DUTCH_PROPER_NOUNS: readonly ProperNoun[] = [
  ...nouns('amsterdam', 'rotterdam'), noun('den haag', 'Den Haag'), noun('denhaag', 'Den Haag'),
  noun('s-gravenhage', "'s-Gravenhage"),
  ...nouns('utrecht', 'eindhoven', 'groningen', 'maastricht', 'nijmegen', 'tilburg', 'breda', 'arnhem', 'haarlem',
    'enschede', 'almere', 'zaanstad', 'apeldoorn', 'hoofddorp', 'zoetermeer', 'zwolle', 'leiden', 'dordrecht', 'delft'),
  noun('noord-holland', 'Noord-Holland'), noun('zuid-holland', 'Zuid-Holland'), noun('noord-brabant', 'Noord-Brabant'),
  ...nouns('gelderland', 'overijssel', 'limburg', 'friesland', 'drenthe', 'zeeland', 'flevoland', 'philips',
    'heineken', 'unilever', 'rabobank'),
  noun('ing', 'ING'), noun('abn amro', 'ABN AMRO'), noun('kpn', 'KPN'),
  noun('ah', 'AH', CORRECT_WORD),
  noun('albert heijn', 'Albert Heijn'), noun('hema', 'HEMA'),
  ...nouns('jumbo', 'etos', 'kruidvat', 'action', 'coolblue'), noun('ns', 'NS'), noun('klm', 'KLM'), noun('shell'),
  noun('akzonobel', 'AkzoNobel'), ...nouns('randstad', 'microsoft', 'google', 'apple', 'amazon', 'facebook'),
  noun('linkedin', 'LinkedIn'), noun('twitter'), noun('whatsapp', 'WhatsApp'), noun('instagram'),
  noun('youtube', 'YouTube'), ...nouns('netflix', 'spotify'),
  ...lowerCase('januari', 'februari', 'maart', 'april', 'mei', 'juni', 'juli', 'augustus', 'september', 'oktober',
    'november', 'december', 'maandag', 'dinsdag', 'woensdag', 'donderdag', 'vrijdag', 'zaterdag', 'zondag'),
  ...nouns('nederland', 'belgië', 'duitsland', 'frankrijk', 'spanje', 'italië'),
  noun('verenigd koninkrijk', 'Verenigd Koninkrijk'),
  ...nouns('engeland', 'portugal', 'polen', 'zweden', 'noorwegen', 'denemarken', 'zwitserland', 'oostenrijk'),
];

export const OTHER_PROPER_NOUNS: readonly ProperNoun[] = [
  ...nouns('amsterdam', 'london', 'paris', 'berlin', 'tokyo'), noun('new york', 'New York'),
  noun('los angeles', 'Los Angeles'), noun('san francisco', 'San Francisco'), ...nouns('microsoft', 'google'),
  noun('apple', undefined, CORRECT_WORD),
  ...nouns('facebook', 'twitter'), noun('linkedin', 'LinkedIn'), noun('github', 'GitHub'), noun('youtube', 'YouTube'),
  ...nouns('netflix', 'amazon', 'tesla', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday',
    'january', 'february'),
  noun('march', undefined, CORRECT_WORD),
  noun('april'),
  noun('may', undefined, CORRECT_WORD),
  ...nouns('june', 'july', 'august', 'september', 'october', 'november', 'december'),
];

const toTranscriptionTool = (key: string): TableRow => pattern(key, 'transcriptietool', { ignoreCase: true });

export const DUTCH_COMMON_WORDS: readonly TableRow[] = [
  toTranscriptionTool('\\b(de )?transcripsie toe\\b'), toTranscriptionTool('\\b(de )?transcriptie tool\\b'),
  toTranscriptionTool('\\b(de )?transcriptie-tool\\b'), toTranscriptionTool('\\b(de )?transcripte tool\\b'),
  toTranscriptionTool('\\btranscriptie\\s+tool\\b'),
  wordI('De toe', 'de tool'),
  wordI('de tol', 'de tool', { omitted: CORRECT_WORD }),
  wordI('sprek', 'spreek'), wordI('spreken ik', 'spreek ik'), wordI('daarle komt', 'duidelijk om'),
  wordI('daar le komt', 'duidelijk om'),
  wordI('erkend', 'herkent', { omitted: CORRECT_WORD }),
  wordI('erkent', 'herkent', { omitted: CORRECT_WORD }),
  wordI('maar wordt er', 'mijn woorden herkent', { omitted: CORRECT_WORD }),
  wordI('maar word er', 'mijn woorden'),
  wordI('Na Het bekijken', 'Laten we kijken', { omitted: CORRECT_WORD }),
  wordI('na het bekijken', 'laten we kijken', { omitted: CORRECT_WORD }),
  wordI('grotte dam', 'Rotterdam'),
  wordI('grote dam', 'Rotterdam', { omitted: CORRECT_WORD }),
  wordI('amster dam', 'Amsterdam'), wordI('amsterdam', 'Amsterdam'), wordI('den haag', 'Den Haag'),
  wordI('denhaag', 'Den Haag'), wordI('monvielers', 'Philips'), wordI('filips', 'Philips'),
  wordI('ah', 'AH', { omitted: CORRECT_WORD }),
  wordI('albert hein', 'Albert Heijn'), wordI('abn amro', 'ABN AMRO'), wordI('getals', 'getallen'),
  wordI('getal len', 'getallen'), wordI('opicten', 'oppikt'), wordI('op pikt', 'oppikt'),
  wordI('leesdekens', 'leestekens'), wordI('lees tekens', 'leestekens'), wordI('namens als', 'namen zoals'),
  wordI('namen als', 'namen zoals'),
  word('Ik', 'ik'), word('Je', 'je'), word('Jij', 'jij'), word('U', 'u'), word('Hij', 'hij'), word('Zij', 'zij'),
  word('Het', 'het'), word('De', 'de'), word('Een', 'een'),
  wordI('word', 'wordt', { omitted: CORRECT_WORD }),
  wordI('wordT', 'wordt', { omitted: CORRECT_WORD }),
  wordI('heeft', 'heeft'), wordI('heb', 'heb'), wordI('hebt', 'hebt'), wordI('gaat', 'gaat'), wordI('ga', 'ga'),
  wordI('voor beeld', 'voorbeeld'), wordI('onder werp', 'onderwerp'), wordI('werk plaats', 'werkplaats'),
  wordI('werk plek', 'werkplek'), wordI('auto weg', 'autoweg'), wordI('snelweg', 'snelweg'),
  wordI('hoofd stad', 'hoofdstad'), wordI('hoofd weg', 'hoofdweg'), wordI('bedrijfs leven', 'bedrijfsleven'),
  wordI('school jaar', 'schooljaar'), wordI('week end', 'weekend'),
  pattern('\\b(\\d+)\\.(\\d{3})\\b', '$1$2'),
  wordI('25000-25000', 'vijfentwintigduizend'),
  pattern('\\b25\\.000-25\\.000\\b', 'vijfentwintigduizend', { ignoreCase: true }),
  wordI('25000', 'vijfentwintigduizend'),
  pattern('\\b25\\.000\\b', 'vijfentwintigduizend', { ignoreCase: true }),
  wordI('2025', 'tweeduizendvijfentwintig'), wordI('2024', 'tweeduizendvierentwintig'),
  wordI('2023', 'tweeduizenddrieëntwintig'), wordI('10 uur', 'tien uur'), wordI('11 uur', 'elf uur'),
  wordI('12 uur', 'twaalf uur'),
  pattern('\\been\\b(?!\\s+(en|of|maar))', 'één', { ignoreCase: true, omitted: CORRECT_WORD }),
  wordI('toe', 'twee', { omitted: CORRECT_WORD }),
  word('Wat', 'wat'), word('Waar', 'waar'), word('Wanneer', 'wanneer'), word('Wie', 'wie'), word('Hoe', 'hoe'),
  word('Waarom', 'waarom'), wordI('tot ziens', 'tot ziens'), wordI('dank je wel', 'dankjewel'),
  wordI('dank u wel', 'dankuwel'), wordI('alsjeblieft', 'alsjeblieft'), wordI('alstublieft', 'alstublieft'),
  wordI('de de', 'de'), wordI('het het', 'het'), wordI('een een', 'een'), wordI('van van', 'van'),
  wordI('met met', 'met'), wordI('transcripsie toe', 'transcriptietool'), word('De transcripsie', 'de transcriptie'),
  word('Een test', 'een test'), wordI("Een Engel's", 'een Engels'), wordI("Engel's", 'Engels'),
  pattern('\\b2\\.5\\.20\\b', '2025'), pattern('\\b2\\.0\\.25\\b', '2025'), pattern('\\b20\\.25\\b', '2025'),
  word('gebruikt De', 'gebruikt de'), word('vraagt Zijn', 'vraagt zijn'), word('Dit was Het', 'Dit was het'),
  word('Dit Is Het', 'Dit is het'), word('Ik Ga Nu', 'Ik ga nu'), word('Het Is Nu', 'Het is nu'),
  pattern('\\s{2,}', ' '), pattern('\\s+\\.', '.'), pattern('\\s+,', ','), pattern('\\s+!', '!'), pattern('\\s+\\?', '?'),
];

// A filler word goes with the comma and white space after it; one that
// begins a sentence also takes the mark after it ("Um. So" becomes "So").
// Joined to another word by a hyphen ("uh-huh") it is a word of its own.
const NOT_JOINED = '[\\p{L}\\p{M}\\p{N}_-]';
const filler = (key: string): TableRow => pattern(
  `(?<!${NOT_JOINED})(?:(?<=^|[.!?]\\s+)${key}[.!?]?|${key})(?!${NOT_JOINED}),?\\s*`, '', { ignoreCase: true });

// Every row but the last is English; in German, "um" is a word.
export const OTHER_COMMON_WORDS: readonly TableRow[] = [
  ...[
    wordI('4th transcription tool', 'voice transcription tool'), wordI('the 4th transcription', 'the voice transcription'),
    wordI('in a natural', 'at a natural', { omitted: CORRECT_WORD }),
    wordI('in an', 'at an', { omitted: CORRECT_WORD }),
    wordI('add a natural', 'at a natural', { omitted: CORRECT_WORD }),
    wordI('add an', 'at an', { omitted: CORRECT_WORD }),
    wordI('in the natural', 'at the natural', { omitted: CORRECT_WORD }),
    wordI('and a natural', 'at a natural', { omitted: CORRECT_WORD }),
    wordI('and add a metric', 'and at a natural', { omitted: CORRECT_WORD }),
    wordI('add a metric', 'at a natural', { omitted: CORRECT_WORD }),
    wordI('metric pace', 'natural pace'), wordI('today', 'today'), wordI('tomorrow', 'tomorrow'),
    wordI('yesterday', 'yesterday'), wordI("m's lamar", 'Amsterdam'), wordI("m's", 'Amsterdam'), filler('um'),
    filler('uh'), wordI('lets see', "let's see"), wordI('lets', "let's", { omitted: CORRECT_WORD }),
    wordI('wont', "won't"), wordI('cant', "can't"), wordI('dont', "don't"), wordI('didnt', "didn't"),
    wordI('wasnt', "wasn't"), wordI('werent', "weren't"), wordI('isnt', "isn't"), wordI('arent', "aren't"),
  ].map((row): TableRow => ({ ...row, englishOnly: true })),
  pattern('\\s{2,}', ' '),
];

const compound = (key: string, value: string): TableRow => wordI(key, value);
export const DUTCH_COMPOUND_WORDS: readonly TableRow[] = [
  compound('computer scherm', 'computerscherm'), compound('kantoor gebouw', 'kantoorgebouw'),
  compound('vergader ruimte', 'vergaderruimte'), compound('vergader zaal', 'vergaderzaal'),
  compound('trein station', 'treinstation'), compound('bus halte', 'bushalte'), compound('fiets pad', 'fietspad'),
  compound('fiets route', 'fietsroute'), compound('park eer plaats', 'parkeerplaats'),
  compound('parkeer plaats', 'parkeerplaats'), compound('koffie pauze', 'koffiepauze'),
  compound('lunch pauze', 'lunchpauze'), compound('winkel centrum', 'winkelcentrum'),
  compound('sport school', 'sportschool'), compound('huiswerk', 'huiswerk'), compound('huis werk', 'huiswerk'),
  compound('gemeente huis', 'gemeentehuis'), compound('belasting dienst', 'belastingdienst'),
  compound('zorg verzekering', 'zorgverzekering'), compound('zieken huis', 'ziekenhuis'),
  compound('week einde', 'weekend'), compound('week dagen', 'weekdagen'), compound('werk dagen', 'werkdagen'),
  compound('werk dag', 'werkdag'), compound('spraak herkenning', 'spraakherkenning'),
  compound('stem herkenning', 'stemherkenning'), compound('tekst verwerking', 'tekstverwerking'),
  compound('woord herkenning', 'woordherkenning'),
  pattern('\\b(\\w+)\\s+(plaats|weg|straat|plein|kamer|zaal|dienst|werk|tijd|dag)\\b', '$1$2',
    { ignoreCase: true, omitted: 'joins any word, articles and prepositions included ("op tijd", "de weg")' }),
];

export const DUTCH_FUNCTION_WORDS: readonly string[] = [
  'de', 'het', 'een', 'en', 'of', 'maar', 'dus', 'want', 'omdat', 'doordat', 'als', 'dan', 'toen', 'terwijl',
  'voordat', 'nadat', 'sinds', 'tot', 'totdat', 'bij', 'op', 'in', 'uit', 'aan', 'af', 'naar', 'van', 'voor',
  'achter', 'over', 'onder', 'boven', 'tussen', 'binnen', 'buiten', 'met', 'zonder', 'tegen', 'ik', 'je', 'jij', 'u',
  'hij', 'zij', 'we', 'wij', 'jullie', 'ze', 'mijn', 'jouw', 'uw', 'zijn', 'haar', 'ons', 'onze', 'hun', 'deze',
  'die', 'dat', 'dit', 'welke', 'wat', 'waar', 'wanneer', 'wie', 'hoe', 'waarom', 'kan', 'kun', 'kunt', 'kunnen',
  'mag', 'mogen', 'moet', 'moeten', 'wil', 'willen', 'zal', 'zullen', 'zou', 'zouden', 'ga', 'gaat', 'gaan', 'ben',
  'bent', 'is', 'was', 'waren', 'wordt', 'worden', 'werd', 'werden', 'heb', 'hebt', 'heeft', 'hebben',
];

export const DUTCH_PROPER_NOUN_SET: ReadonlySet<string> = new Set([
  'Amsterdam', 'Rotterdam', 'Den', 'Haag', 'Utrecht', 'Eindhoven', 'Groningen', 'Maastricht', 'Nijmegen', 'Tilburg',
  'Breda', 'Arnhem', 'Haarlem', 'Enschede', 'Almere', 'Zaanstad', 'Apeldoorn', 'Hoofddorp', 'Zoetermeer', 'Zwolle',
  'Leiden', 'Dordrecht', 'Delft', 'Noord-Holland', 'Zuid-Holland', 'Noord-Brabant', 'Gelderland', 'Overijssel',
  'Limburg', 'Friesland', 'Drenthe', 'Zeeland', 'Flevoland', 'Nederland', 'België', 'Duitsland', 'Frankrijk',
  'Spanje', 'Italië', 'Verenigd', 'Koninkrijk', 'Engeland', 'Portugal', 'Polen', 'Zweden', 'Noorwegen', 'Denemarken',
  'Zwitserland', 'Oostenrijk', 'Philips', 'Heineken', 'Unilever', 'Rabobank', 'ING', 'ABN', 'AMRO', 'KPN', 'AH',
  'Albert', 'Heijn', 'HEMA', 'Jumbo', 'Etos', 'Kruidvat', 'Action', 'Coolblue', 'NS', 'KLM', 'Shell', 'AkzoNobel',
  'Randstad', 'Microsoft', 'Google', 'Apple', 'Facebook', 'Twitter', 'LinkedIn', 'WhatsApp', 'Instagram', 'YouTube',
  'Netflix', 'Spotify', 'Amazon',
]);

export const DUTCH_ARTICLES: readonly string[] = ['De', 'Het', 'Een', 'Deze', 'Die', 'Dat', 'Dit'];

export const TRANSITIONAL_WORDS: readonly string[] = [
  'however', 'therefore', 'furthermore', 'moreover', 'nevertheless', 'meanwhile', 'consequently', 'subsequently',
  'additionally', 'alternatively',
];
export const LINKING_PHRASES: readonly string[] = [
  'in fact', 'for example', 'on the other hand', 'in addition', 'as a result', 'in conclusion', 'in summary',
  'first of all', 'most importantly',
];
export const VERB_FORMS: readonly string[] = [
  'is', 'are', 'was', 'were', 'has', 'have', 'had', 'can', 'will', 'would', 'should', 'does', 'do', 'did',
];
export const ENUMERATION_PATTERNS: readonly RegExp[] = [
  /\b(like|such as|including|namely|for example|e\.g\.)\s+([A-Z][a-z]+)(\s+(and|or)\s+([A-Z][a-z]+))*\b/gi,
  /\b(like|such as|including)\s+([A-Z][a-z]+)\s+(and|or)\s+([A-Z][a-z]+)\b/gi,
];

export interface GrammarRule {
  readonly pattern: RegExp;
  readonly replacement: string;
  readonly description: string;
}
const rule = (key: string, replacement: string, description: string): GrammarRule =>
  ({ pattern: new RegExp(`\\b${key}\\b`, 'gi'), replacement, description });
export const GRAMMAR_RULES: readonly GrammarRule[] = [
  rule('he were', 'he was', 'Subject-verb agreement'),
  rule('she were', 'she was', 'Subject-verb agreement'),
  rule('it were', 'it was', 'Subject-verb agreement'),
  rule('could of', 'could have', 'Grammar correction'),
  rule('would of', 'would have', 'Grammar correction'),
  rule('should of', 'should have', 'Grammar correction'),
  rule('there is', 'there is', 'Homophone check'),
  rule('their is', 'there is', 'Homophone correction'),
  rule("they're is", 'there is', 'Homophone correction'),
  rule('a apple', 'an apple', 'Article correction'),
  rule('a orange', 'an orange', 'Article correction'),
  rule('a hour', 'an hour', 'Article correction'),
  rule("don't have no", "don't have any", 'Double negative'),
  rule("can't get no", "can't get any", 'Double negative'),
  { pattern: /\. And\b/g, replacement: ', and', description: 'Sentence flow' },
  { pattern: /\. But\b/g, replacement: ', but', description: 'Sentence flow' },
  { pattern: /\. Or\b/g, replacement: ', or', description: 'Sentence flow' },
];
