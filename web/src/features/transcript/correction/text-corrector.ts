// First clean-up stage of a raw transcript: language tables, mis-heard number
// and command words, repeated marks and sentence capitals.
import { applyRules, compileTable, literalRule, literalWordPattern, type Rule } from '../patterns/rules';
import { COMMAND_PATTERNS, DUTCH_ERRORS, ENGLISH_ERRORS, LANGUAGE_CORRECTIONS, NUMBER_FORMATTERS, initialDomainTerms, type DomainTerms } from './tables';
import { capitaliseSentenceStarts } from '../patterns/sentences';
import { once } from '../../../lib/once';

export interface CorrectionOptions {
  language?: string;
  domain?: string;
  [other: string]: unknown;
}

// Made on first use (or by the warm-up steps): the Unicode word patterns of
// these tables take a good part of a page's start to make.
const compiledRules = once(() => ({
  language: new Map<string, Rule[]>(Object.entries(LANGUAGE_CORRECTIONS).map(([code, rows]) => [code, compileTable(rows)])),
  english: compileTable(ENGLISH_ERRORS),
  dutch: compileTable(DUTCH_ERRORS),
  general: [
    ...compileTable(NUMBER_FORMATTERS),
    ...compileTable(COMMAND_PATTERNS),
    { pattern: /([.!?])\s*\1+/g, replace: '$1' },
    { pattern: /\s{2,}/g, replace: ' ' },
  ] satisfies Rule[],
}));

export interface TextCorrector {
  correctText(text: string | null | undefined, options?: CorrectionOptions): string;
  addCustomTerms(category: string, terms: Record<string, string>): void;
  applyLanguageSpecificCorrections(text: string, language: string): string;
  applyDomainCorrections(text: string, domain: string): string;
  applyGeneralCorrections(text: string): string;
  formatSentences(text: string): string;
}

export function formatSentences(text: string): string {
  const capitalised = capitaliseSentenceStarts(text);
  return /[.!?]$/.test(capitalised) ? capitalised : `${capitalised}.`;
}

export function applyGeneralCorrections(text: string): string {
  return applyRules(text, compiledRules().general);
}

export function applyLanguageSpecificCorrections(text: string, language: string): string {
  const code = language.toLowerCase();
  const rules = compiledRules();
  let result = applyRules(text, rules.language.get(code) ?? []);
  if (code === 'en') result = applyRules(result, rules.english);
  else if (code === 'nl') result = applyRules(result, rules.dutch);
  return result;
}

export function createTextCorrector(log: (line: string) => void = console.log): TextCorrector {
  const domains = initialDomainTerms();
  // Compiled per domain on first use, dropped when its terms change.
  const compiled = new Map<string, Rule[]>();

  function domainRules(domain: string): Rule[] {
    let rules = compiled.get(domain);
    if (!rules) {
      const terms = domains.get(domain) ?? new Map<string, string>();
      rules = [...terms].map(([spoken, written]) => literalRule(literalWordPattern(spoken, true), written));
      compiled.set(domain, rules);
    }
    return rules;
  }

  function applyDomainCorrections(text: string, domain: string): string {
    return domains.has(domain) ? applyRules(text, domainRules(domain)) : text;
  }

  function addCustomTerms(category: string, terms: Record<string, string>): void {
    let existing: DomainTerms | undefined = domains.get(category);
    if (!existing) {
      existing = new Map();
      domains.set(category, existing);
    }
    for (const [spoken, written] of Object.entries(terms)) existing.set(spoken, written);
    compiled.delete(category);
  }

  function correctText(text: string | null | undefined, options: CorrectionOptions = {}): string {
    if (!text) return '';
    const language = options.language ?? 'en';
    const domain = options.domain ?? 'general';
    let result = text.trim().replace(/\s+/g, ' ');
    if (language) result = applyLanguageSpecificCorrections(result, language);
    if (domain && domain !== 'general') result = applyDomainCorrections(result, domain);
    result = applyGeneralCorrections(result);
    result = formatSentences(result);
    if (result !== text) log(`Text corrected: "${text}" → "${result}"`);
    return result;
  }

  log('TextCorrector initialized');
  return {
    correctText,
    addCustomTerms,
    applyLanguageSpecificCorrections,
    applyDomainCorrections,
    applyGeneralCorrections,
    formatSentences,
  };
}
