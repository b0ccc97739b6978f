// The one place the page asks the back end to paste: one injection at a
// time, and the same text not twice within two seconds (the page's own rule:
// the back end's, one paste a second, does not know what was pasted).
import type { Invoke } from '../../../lib/bridge';
import { errorText } from '../../../lib/errors';
import { markRoad } from '../../../lib/road-marks';

export const CONTENT_DEBOUNCE_MS = 2000;
// How the back end refuses a paste less than a second after its last one.
const BACKEND_DEBOUNCED = 'Paste operation debounced: ';
export const SHELL_NAME = 'Dorvalint shell';

type Log = (...args: unknown[]) => void;

export interface InjectionResult {
  success: boolean;
  message: string;
  // The paste command itself failed (a refusal here is no failure).
  failed?: boolean;
  // Why nothing was pasted, in words for the user (when success is false).
  reason?: string;
}

export interface ClipboardInjectorDeps {
  invoke: Invoke;
  now?: () => number;
  log?: Log;
  warn?: Log;
  error?: Log;
  debugMode?: boolean;
}

export function createClipboardInjector(deps: ClipboardInjectorDeps) {
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  const error = deps.error ?? console.error;
  const debugMode = deps.debugMode ?? true;
  let lastInjectTime = 0;
  let injectCount = 0;
  let isInjecting = false;
  let lastInjectedText = '';

  async function injectText(text: string): Promise<InjectionResult> {
    if (isInjecting) {
      warn('⚠️ Already injecting text, ignoring duplicate request');
      return { success: false, message: 'Already injecting text, ignoring duplicate request', reason: 'another paste was under way' };
    }
    const gap = now() - lastInjectTime;
    injectCount++;
    if (text === lastInjectedText && gap < CONTENT_DEBOUNCE_MS) {
      warn(`⚠️ Duplicate content detected within ${CONTENT_DEBOUNCE_MS}ms (${gap}ms ago), ignoring`);
      return {
        success: false,
        message: `Duplicate content detected within ${CONTENT_DEBOUNCE_MS}ms, ignoring`,
        reason: `the same text was pasted ${gap} ms before`,
      };
    }
    if (debugMode) {
      log(`💉 Injection #${injectCount}, ${gap}ms since the last one`);
      log(`📏 Text length: ${text.length}, starts: "${text.slice(0, 30)}${text.length > 30 ? '...' : ''}"`);
      if (text === lastInjectedText) {
        log(`🔄 Same content as last injection, but ${gap}ms > ${CONTENT_DEBOUNCE_MS}ms threshold`);
      }
    }
    isInjecting = true;
    lastInjectTime = now();
    try {
      markRoad('paste-sent');
      await deps.invoke('copy_to_clipboard_and_paste', { text });
      markRoad('paste-answered');
      lastInjectedText = text;
      return { success: true, message: `Text pasted successfully via ${SHELL_NAME}.` };
    } catch (failure) {
      const reason = errorText(failure) ?? 'unknown error';
      if (reason.startsWith(BACKEND_DEBOUNCED)) {
        warn(`⚠️ Text injection debounced by the back end (${reason})`);
        return { success: false, message: reason, reason: reason.slice(BACKEND_DEBOUNCED.length) };
      }
      const message = `${SHELL_NAME} paste command failed: ${reason}`;
      error(`❌ ${message}`);
      return { success: false, message, failed: true, reason };
    } finally {
      isInjecting = false;
    }
  }

  return {
    injectText,
    getStats: () => ({ injectCount, lastInjectTime, isInjecting }),
  };
}

export type ClipboardInjector = ReturnType<typeof createClipboardInjector>;
