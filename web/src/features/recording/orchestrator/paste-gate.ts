// The paste of a dictation's text through the injector, and what came of it.
// One paste a second is the back end's rule (src/desktop/paste.cpp), which
// sees every paste, the back end's own too: the page keeps no second clock
// for it, and tells the back end's refusal as its reason.
import type { DictationOutcome } from './dictation-outcome';
import type { ClipboardInjector } from './clipboard-injector';
import type { ProcessingResult } from './dictation-results';

type Log = (...args: unknown[]) => void;

export function createPasteGate(deps: { injector: Pick<ClipboardInjector, 'injectText'>; now: () => number; log: Log }) {
  const { injector, now, log } = deps;
  // When the last paste was asked for (for the diagnostics).
  let lastPasteTime = 0;

  async function pasteResult(result: ProcessingResult): Promise<DictationOutcome> {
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
    async deliver(result: ProcessingResult): Promise<DictationOutcome> {
      if (result.isVoiceCommand) return { kind: 'voice-command' };
      if (result.hasInjected) return { kind: 'pasted' };
      return pasteResult(result);
    },
    lastPasteTime: () => lastPasteTime,
  };
}

export type PasteGate = ReturnType<typeof createPasteGate>;
