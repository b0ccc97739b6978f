// Second clean-up stage: proper nouns, common mis-hearings, capitals, commas
// and the final period; for Dutch also articles and compound words.
import { applyRules, compileTable, literalRule, wholeWordPattern, type Rule } from '../patterns/rules';
import {
  DUTCH_ARTICLES,
  DUTCH_COMMON_WORDS,
  DUTCH_COMPOUND_WORDS,
  DUTCH_FUNCTION_WORDS,
  DUTCH_PROPER_NOUNS,
  DUTCH_PROPER_NOUN_SET,
  ENUMERATION_PATTERNS,
  LINKING_PHRASES,
  OTHER_COMMON_WORDS,
  OTHER_PROPER_NOUNS,
  TRANSITIONAL_WORDS,
  type ProperNoun,
} from './tables';
import { addJoinedClauseCommas } from './joined-clauses';
import { capitaliseSentenceStarts, spaceGluedMarks } from '../patterns/sentences';
import { once } from '../../../lib/once';

// Proper-noun keys are fixed data and may use pattern syntax on purpose.
const properNounRules = (nouns: readonly ProperNoun[]): Rule[] =>
  nouns.filter((noun) => !noun.omitted).map((noun) => literalRule(wholeWordPattern(noun.key, true), noun.written));

// Made on first use (or by the warm-up steps): the Unicode word patterns of
// these tables take a good part of a page's start to make.
const compiledRules = once(() => ({
  dutchNouns: properNounRules(DUTCH_PROPER_NOUNS),
  otherNouns: properNounRules(OTHER_PROPER_NOUNS),
  dutchWords: compileTable(DUTCH_COMMON_WORDS),
  englishWords: compileTable(OTHER_COMMON_WORDS),
  otherWords: compileTable(OTHER_COMMON_WORDS.filter((row) => !row.englishOnly)),
  dutchCompounds: compileTable(DUTCH_COMPOUND_WORDS),
}));

const lowerUnlessSentenceStart = (words: readonly string[], afterMarks: string, spaces: string): RegExp =>
  new RegExp(`(?<!^)(?<!${afterMarks}${spaces})\\b(${words.join('|')})\\b`, 'g');
const capitalised = (words: readonly string[]) => words.map((w) => w.charAt(0).toUpperCase() + w.slice(1));

// One pass over all words is the same as one pass per word: lower-casing a
// word never creates or removes another match.
const DUTCH_ARTICLE_PATTERN = new RegExp(`(?<!^)(?<![.!?:]\\s)(?<![.!?:]\\s\\s)\\b(${DUTCH_ARTICLES.join('|')})\\b`, 'g');
const DUTCH_FUNCTION_PATTERN = new RegExp(`(?<!^)(?<![.!?]\\s)(?<![.!?]\\s\\s)\\b(${capitalised(DUTCH_FUNCTION_WORDS).join('|')})\\b`, 'g');
const DUTCH_IK_PATTERN = lowerUnlessSentenceStart(['Ik'], '[.!?]', '\\s');
const CAPITAL_RUN = /\b([a-z])([A-Z]+)([a-z])/g;
const CAPITAL_AFTER_COMMA = /,(\s+)(\p{Lu}[\p{L}\p{M}'’-]*)/gu;

const toLower = (match: string) => match.toLowerCase();

function fixDutchArticles(text: string): string {
  return text.replace(DUTCH_ARTICLE_PATTERN, toLower);
}

function capitaliseDutch(text: string): string {
  let result = text.replace(DUTCH_FUNCTION_PATTERN, toLower);
  result = result.replace(DUTCH_IK_PATTERN, 'ik');
  result = capitaliseSentenceStarts(result);
  result = result.replace(CAPITAL_RUN, (_m, a: string, run: string, b: string) => a + run.toLowerCase() + b);
  return result.replace(CAPITAL_AFTER_COMMA, (match, space: string, wordText: string) =>
    DUTCH_PROPER_NOUN_SET.has(wordText) ? match : `,${space}${wordText.charAt(0).toLowerCase()}${wordText.slice(1)}`,
  );
}

function capitaliseOther(text: string): string {
  return capitaliseSentenceStarts(text.replace(/\bi\b/g, 'I').replace(/\bi'/g, "I'"));
}

const SPACE_MARKER = '###SPACE###';
const TRANSITIONAL_PATTERNS = TRANSITIONAL_WORDS.map((w) => new RegExp(`(^|[.!?]\\s+)(${w})\\s+(?![\\s,])`, 'gi'));
const LINKING_PATTERNS = LINKING_PHRASES.map((p) => new RegExp(`\\b(${p})\\s+(?![\\s,])`, 'gi'));

function addCommasAndPeriod(text: string): string {
  let result = text;
  for (const enumeration of ENUMERATION_PATTERNS) {
    result = result.replace(enumeration, (match) => match.replace(/\s+/g, SPACE_MARKER));
  }
  for (const transitional of TRANSITIONAL_PATTERNS) result = result.replace(transitional, '$1$2, ');
  result = addJoinedClauseCommas(result);
  for (const linking of LINKING_PATTERNS) result = result.replace(linking, '$1, ');
  result = result.split(SPACE_MARKER).join(' ');
  return /[.!?]$/.test(result) ? result : `${result}.`;
}

function cleanUp(text: string): string {
  const spaced = text
    .replace(/\s+/g, ' ')
    .replace(/,+/g, ',')
    .replace(/\.+/g, '.')
    .replace(/\?+/g, '?')
    .replace(/!+/g, '!')
    .replace(/\s+([,.!?])/g, '$1');
  return spaceGluedMarks(spaced).trim();
}

// No language named counts as English, the default of every caller.
const isEnglish = (language: string) => !language || language === 'auto' || /^en(?:$|[-_])/i.test(language);

export function createTranscriptionEnhancer(log: (line: string) => void = console.log) {
  function step(text: string, apply: (t: string) => string, label: string): string {
    const next = apply(text);
    if (next !== text) log(`  📝 ${label}: "${next}"`);
    return next;
  }

  function enhanceTranscription(text: string, language = 'en'): string {
    if (!text || !text.trim()) return text;
    log(`🔧 Enhancing transcription: "${text}"`);
    const dutch = language === 'nl';
    const rules = compiledRules();
    const wordRules = dutch ? rules.dutchWords : isEnglish(language) ? rules.englishWords : rules.otherWords;
    let result = text;
    if (dutch) {
      result = step(result, fixDutchArticles, 'After article fixes');
      result = step(result, (t) => applyRules(t, rules.dutchCompounds), 'After compound word fixes');
    }
    result = step(result, (t) => applyRules(t, dutch ? rules.dutchNouns : rules.otherNouns), 'After proper nouns');
    result = step(result, (t) => applyRules(t, wordRules), 'After word corrections');
    result = step(result, dutch ? capitaliseDutch : capitaliseOther, 'After capitalization');
    result = step(result, addCommasAndPeriod, 'After periods');
    result = cleanUp(result);
    log(`✅ Enhanced result: "${result}"`);
    return result;
  }

  return { enhanceTranscription };
}

export type TranscriptionEnhancer = ReturnType<typeof createTranscriptionEnhancer>;
