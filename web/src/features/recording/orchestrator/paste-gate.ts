// The paste of a dictation's text through the injector, at most one per
// PASTE_DEBOUNCE_MS: a text that comes sooner is not pasted, and says so.
import type { DictationOutcome } from './dictation-outcome';
import type { ClipboardInjector } from './clipboard-injector';
import type { ProcessingResult } from './dictation-results';

export const PASTE_DEBOUNCE_MS = 1000;

type Log = (...args: unknown[]) => void;

export function createPasteGate(deps: { injector: Pick<ClipboardInjector, 'injectText'>; now: () => number; log: Log; warn: Log }) {
  const { injector, now, log, warn } = deps;
  let lastPasteTime = 0;

  // Pastes the result's text unless the last paste was too recent. `strict`
  // (the fallback's rule) also refuses a paste exactly at the gap. Says
  // whether the text was pasted, and why not.
  async function pasteResult(result: ProcessingResult, strict: boolean): Promise<DictationOutcome> {
    const gap = now() - lastPasteTime;
    if (strict ? gap <= PASTE_DEBOUNCE_MS : gap < PASTE_DEBOUNCE_MS) {
      warn(
        strict
          ? `⚠️ Fallback paste operation debounced (last paste was ${gap}ms ago)`
          : `⚠️ Text injection debounced - too soon after last injection (${gap}ms ago)`,
      );
      return { kind: 'not-pasted', reason: `the last paste was ${gap} ms before` };
    }
    log('✅ Injecting text with performance optimizations...');
    const pasteTime = now();
    const injection = await injector.injectText(result.finalText);
    result.hasInjected = true;
    lastPasteTime = pasteTime;
    if (injection.success) return { kind: 'pasted' };
    return { kind: 'not-pasted', reason: injection.reason ?? injection.message };
  }

  return {
    // A voice command is not pasted; a result already pasted by another path counts as pasted.
    async deliver(result: ProcessingResult, strict: boolean): Promise<DictationOutcome> {
      if (result.isVoiceCommand) return { kind: 'voice-command' };
      if (result.hasInjected) return { kind: 'pasted' };
      return pasteResult(result, strict);
    },
    lastPasteTime: () => lastPasteTime,
  };
}

export type PasteGate = ReturnType<typeof createPasteGate>;
