// A dictation's way from the stop of its recording to the pasted text: the
// transcription, the result made of it and announced, and the paste gate.
// The orchestrator makes one over the page's parts; a rehearsal of the road
// makes another over parts of its own.
import type { Invoke } from '../../../lib/bridge';
import type { PersonalCorrector } from '../../corrections';
import type { TriggerStore } from '../../triggers';
import type { ClipboardInjector } from './clipboard-injector';
import { createDictationResults, type DictationResultsDeps } from './dictation-results';
import { createDictationRun, type DictationRunDeps } from './dictation-run';
import { createPasteGate } from './paste-gate';
import { createResultProcessing } from './result-processing';

export interface TextRoadDeps extends Pick<DictationResultsDeps, 'currentOperationId' | 'now' | 'random' | 'log' | 'warn' | 'error'> {
  capture: DictationRunDeps['capture'];
  triggerStore: TriggerStore;
  personalCorrector: PersonalCorrector;
  injector: Pick<ClipboardInjector, 'injectText'>;
  invoke: Invoke;
}

export function createTextRoad(deps: TextRoadDeps) {
  const { triggerStore, now, random, log, warn, error } = deps;
  const results = createDictationResults({
    processing: createResultProcessing({ triggerStore, personalCorrector: deps.personalCorrector, log, error }),
    lastRecording: deps.capture.getLastRecordingBlob,
    currentOperationId: deps.currentOperationId,
    now,
    random,
    log,
    warn,
    error,
  });
  const paste = createPasteGate({ injector: deps.injector, now, log });
  const stopAndPaste = createDictationRun({
    capture: deps.capture,
    prepareVoiceMatching: triggerStore.prepareVoiceMatching,
    results,
    paste,
    invoke: deps.invoke,
    now,
    log,
    warn,
    error,
  });
  return { results, paste, stopAndPaste };
}
