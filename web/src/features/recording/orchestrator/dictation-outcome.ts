// What one hotkey dictation came to, told once it is over: the one value the
// page's notice and its log line are made from, so that nothing that was not
// pasted reads as pasted.
import type { SafetyStopContext } from '../capture/safety-stop';
import type { TranscriptionOutcome } from '../capture/transcription';

export type DictationOutcome =
  | { kind: 'pasted' }
  | { kind: 'voice-command' }
  | { kind: 'no-speech' }
  | { kind: 'transcription-failed'; error: string }
  | { kind: 'not-pasted'; reason: string }
  | { kind: 'no-audio' }
  // Cancelled, or a second stop for a recording another path finishes.
  | { kind: 'left-alone' };

// A transcription that gave no text, as the dictation's end.
export function missedOutcome(outcome: TranscriptionOutcome): DictationOutcome {
  switch (outcome.kind) {
    case 'failed':
      return { kind: 'transcription-failed', error: outcome.error };
    case 'not-run':
      return { kind: 'transcription-failed', error: outcome.reason };
    default:
      return { kind: 'no-speech' };
  }
}

export interface DictationEnd {
  outcome: DictationOutcome;
  // Set when the safety stop ended the recording.
  safetyStop?: SafetyStopContext;
}

export interface DictationNotice {
  message: string;
  type: 'success' | 'error' | 'info';
}

const EXTENDED_HINT = 'Turn on Extended Recording Mode in Settings to record up to 2 minutes.';

function limitLine(stop: SafetyStopContext): string {
  return `Recording stopped at the ${stop.limitSeconds} s limit`;
}

// Extended mode has its own, longer limit: the hint is for the ordinary one.
function hint(stop: SafetyStopContext, extendedLimit: number): string {
  return stop.limitSeconds < extendedLimit ? ` ${EXTENDED_HINT}` : '';
}

// What the page says the moment the safety stop ends a recording.
export function safetyStopNotice(stop: SafetyStopContext, extendedLimit: number): DictationNotice {
  const next = stop.keysHeld ? `: release the keys to paste the first ${stop.limitSeconds} s.` : '.';
  return { message: `${limitLine(stop)}${next}${hint(stop, extendedLimit)}`, type: 'info' };
}

// Some of the back end's answers already begin with the notice's own words
// (the one-shot run's "Transcription failed: ", the paste's "Nothing was
// pasted: "): said once.
const prefixedOnce = (prefix: string, text: string) => (text.startsWith(prefix) ? text : `${prefix}${text}`);

// What the page says once the dictation is over; none when the result the
// page already announced says it all.
export function dictationNotice(end: DictationEnd, extendedLimit: number): DictationNotice | undefined {
  const { outcome, safetyStop } = end;
  let failure: string | undefined;
  switch (outcome.kind) {
    case 'no-speech':
      failure = 'No speech was recognised';
      break;
    case 'transcription-failed':
      failure = prefixedOnce('Transcription failed: ', outcome.error);
      break;
    case 'not-pasted':
      failure = prefixedOnce('Nothing was pasted: ', outcome.reason);
      break;
    case 'no-audio':
      failure = 'No audio was recorded';
      break;
    default:
      break;
  }
  if (safetyStop) {
    if (failure) return { message: `${limitLine(safetyStop)}. ${failure}.${hint(safetyStop, extendedLimit)}`, type: 'error' };
    if (outcome.kind === 'pasted') {
      return {
        message: `${limitLine(safetyStop)}: the text of the first ${safetyStop.limitSeconds} s was pasted.${hint(safetyStop, extendedLimit)}`,
        type: 'info',
      };
    }
    return undefined;
  }
  return failure ? { message: failure, type: 'error' } : undefined;
}

// The page's log line for the end of a hotkey stop.
export function dictationLogLine(outcome: DictationOutcome): string {
  switch (outcome.kind) {
    case 'pasted':
      return '✅ Hotkey recording stopped and pasted';
    case 'voice-command':
      return '✅ Hotkey recording stopped; a voice command was carried out, nothing pasted';
    case 'no-speech':
      return '⚠️ Hotkey recording stopped; no speech was recognised, nothing pasted';
    case 'transcription-failed':
      return `❌ Hotkey recording stopped; the transcription failed (${outcome.error}), nothing pasted`;
    case 'not-pasted':
      return `⚠️ Hotkey recording stopped; nothing was pasted: ${outcome.reason}`;
    case 'no-audio':
      return '⚠️ Hotkey recording stopped; no audio was recorded, nothing pasted';
    case 'left-alone':
      return '🛑 Hotkey stop handled; this recording is finished by the path already under way';
  }
}
