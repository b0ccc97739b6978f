// Rule-based grammar check with a result cache. Its findings are only logged
// by the capture client; the corrected text never replaces a transcript.
import { GRAMMAR_RULES } from './tables';

export interface GrammarResult {
  correctedText: string;
  corrections: string[];
  processingTime: number;
  source: 'cache' | 'fallback';
}

export const CACHE_TTL = 24 * 60 * 60 * 1000;
export const MAX_CACHE_SIZE = 1000;

// Java-style string hash, as lower-case hex of its absolute value.
export function textHash(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (h * 31 + text.charCodeAt(i)) | 0;
  return Math.abs(h).toString(16);
}

export function runGrammarRules(text: string): { correctedText: string; corrections: string[] } {
  let current = text;
  const corrections: string[] = [];
  for (const rule of GRAMMAR_RULES) {
    rule.pattern.lastIndex = 0;
    const next = current.replace(rule.pattern, () => rule.replacement);
    if (next !== current) corrections.push(`${rule.description}: Applied grammar rule`);
    current = next;
  }
  if (!/[.!?]$/.test(current)) {
    current += '.';
    corrections.push('Added missing sentence ending');
  }
  return { correctedText: current, corrections };
}

export interface GrammarCorrectorDeps {
  now?: () => number;
  log?: (...args: unknown[]) => void;
  warn?: (...args: unknown[]) => void;
}

export function createGrammarCorrector(deps: GrammarCorrectorDeps = {}) {
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  // Insertion-ordered; a stored result's processingTime is the time it was stored.
  const correctionCache = new Map<string, GrammarResult>();

  async function correctText(text: string, options: { language?: string; [other: string]: unknown } = {}): Promise<GrammarResult> {
    const started = now();
    const language = options.language ?? 'en';
    const key = `${language}_${textHash(text.trim().toLowerCase())}`;
    const stored = correctionCache.get(key);
    if (stored && now() - stored.processingTime > CACHE_TTL) correctionCache.delete(key);
    else if (stored) {
      log(`🎯 LLM correction cache hit for key: ${key.slice(0, 8)}...`);
      return { ...stored, corrections: [...stored.corrections], processingTime: now() - started, source: 'cache' };
    }
    try {
      const { correctedText, corrections } = runGrammarRules(text);
      if (correctionCache.size >= MAX_CACHE_SIZE && !correctionCache.has(key)) {
        const oldest = correctionCache.keys().next().value;
        if (oldest !== undefined) correctionCache.delete(oldest);
      }
      correctionCache.set(key, { correctedText, corrections: [...corrections], processingTime: now(), source: 'cache' });
      log(`📝 Cached LLM correction for key: ${key.slice(0, 8)}...`);
      return { correctedText, corrections, processingTime: now() - started, source: 'fallback' };
    } catch (error) {
      warn('⚠️ LLM correction failed, using fallback:', error);
      return { correctedText: text, corrections: [], processingTime: now() - started, source: 'fallback' };
    }
  }

  log('🤖 LLMCorrector initialized');
  return { correctText, cacheSize: () => correctionCache.size, hasCached: (key: string) => correctionCache.has(key) };
}

export type GrammarCorrector = ReturnType<typeof createGrammarCorrector>;
