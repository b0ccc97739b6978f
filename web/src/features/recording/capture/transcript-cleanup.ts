// What the capture client makes of the speech engine's text: repeated marks
// and spaces folded, the corrector for texts of five or more words, then the
// enhancer. The grammar check runs beside it and is only logged.
import { errorText } from '../../../lib/errors';
import type { GrammarCorrector, TextCorrector, TranscriptionEnhancer } from '../../transcript';

type Log = (...args: unknown[]) => void;

export interface CleanupParts {
  textCorrector: TextCorrector;
  enhancer: TranscriptionEnhancer;
  grammarCorrector?: GrammarCorrector;
  log?: Log;
  warn?: Log;
}

export function lightCleanUp(text: string): string {
  return text
    .replace(/([.!?;:,])[.!?;:,]+/g, '$1')
    .replace(/\s+/g, ' ')
    .trim();
}

export function cleanTranscript(raw: string, options: { language: string; domain?: string }, parts: CleanupParts): string {
  const log = parts.log ?? console.log;
  const warn = parts.warn ?? console.warn;
  const { language } = options;
  let text = lightCleanUp(raw);
  if (text.split(/\s+/).length >= 5) {
    text = parts.textCorrector.correctText(text, { language, domain: options.domain ?? 'general' });
  }
  try {
    text = parts.enhancer.enhanceTranscription(text, language);
  } catch (failure) {
    warn('⚠️ Text enhancement failed, using text as-is:', errorText(failure));
    if (!/[.!?]$/.test(text)) text += '.';
  }
  const grammar = parts.grammarCorrector;
  if (grammar) {
    const checked = text;
    // Later, off the road to the paste: its findings are only logged.
    setTimeout(() => {
      grammar.correctText(checked, { language, timeout: 2000, maxRetries: 1 }).then(
        (result) => {
          if (result.corrections.length > 0) log('🤖 Grammar check suggestions:', result.corrections);
        },
        (failure) => warn('⚠️ Grammar check failed:', errorText(failure)),
      );
    }, 0);
  }
  return text;
}
