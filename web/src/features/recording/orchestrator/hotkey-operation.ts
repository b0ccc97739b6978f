// The hotkey operation: a press opens it and starts the recorder, the
// release stops the recorder and runs the stop-and-paste, whose end closes
// it. Its state is one value: closed; open while its recorder starts; open
// (recording, or already stopped by the safety stop); open while its
// stop-and-paste runs. It stops only a recording the hotkey started: the
// Record tab's own is the tab's to end.
import { clearRoadMarks, markRoad } from '../../../lib/road-marks';
import type { RecordingOptions } from '../capture/recorder-session';
import type { RecorderState } from '../capture/recorder-state';
import type { DictationEnd, DictationOutcome } from './dictation-outcome';
import { operationId } from './operation-ids';

type Log = (...args: unknown[]) => void;

// A start either opened an operation or was refused (another is open, or the
// recorder already runs); a start whose recorder could not start rejects.
export type StartOutcome = 'started' | 'refused';

// Which operation a state is about; only its own end closes it.
export type Operation = object;

export type OperationState =
  | { phase: 'closed' }
  | { phase: 'starting'; operation: Operation; recorderStart: Promise<boolean> }
  | { phase: 'open'; operation: Operation }
  | { phase: 'finishing'; operation: Operation; run: Promise<unknown> };

const CLOSED: OperationState = { phase: 'closed' };

export interface HotkeyOperationDeps {
  recorder: {
    startRecording(options: RecordingOptions): Promise<boolean>;
    isRecording(): boolean;
    recorderState(): RecorderState;
  };
  stopAndPaste(language: string | undefined, opId: string | undefined): Promise<DictationOutcome>;
  // Told once each dictation this operation ran is over.
  ended(end: DictationEnd): void;
  now: () => number;
  random: () => number;
  log: Log;
  warn: Log;
  error: Log;
}

export function createHotkeyOperation(deps: HotkeyOperationDeps) {
  const { recorder, now, random, log, warn, error } = deps;
  let state: OperationState = CLOSED;
  // The latest press's id, also of a press that was refused.
  let currentOperationId: string | undefined;
  // Read through a call: the state changes while a start or a stop waits.
  const current = (): OperationState => state;

  function close(operation: Operation): void {
    if (state.phase !== 'closed' && state.operation === operation) state = CLOSED;
  }

  const hotkeyRecording = () => {
    const capture = recorder.recorderState();
    return capture.phase === 'recording' && capture.by === 'hotkey';
  };

  async function startHotkeyRecording(language?: string): Promise<StartOutcome> {
    void language;
    currentOperationId = operationId(now(), random);
    clearRoadMarks();
    markRoad('start');
    log(`🎬 Starting hotkey recording with operation ID: ${currentOperationId}`);
    const found = current();
    // An operation whose stop-and-paste still runs is over for the back end
    // once its completion cleared the flag: this press waits for that run.
    if (found.phase === 'starting' || found.phase === 'open') {
      warn('⚠️ Recording operation already in progress, ignoring duplicate start request.');
      return 'refused';
    }
    if (recorder.isRecording()) {
      warn('⚠️ Already recording, ignoring duplicate start request.');
      return 'refused';
    }
    if (found.phase === 'finishing') {
      log('🚫 Cancelling previous operation before starting new recording...');
      await found.run.catch(() => {});
      // Another start may have opened an operation while this one waited.
      if (current().phase !== 'closed' || recorder.isRecording()) {
        warn('⚠️ Recording operation already in progress, ignoring duplicate start request.');
        return 'refused';
      }
    }
    const operation: Operation = {};
    const recorderStart = recorder.startRecording({});
    state = { phase: 'starting', operation, recorderStart };
    try {
      if (!(await recorderStart)) {
        error('❌ Recording failed to start (returned false)');
        throw new Error('Recording failed to start');
      }
    } catch (failure) {
      close(operation);
      throw failure;
    }
    const after = current();
    if (after.phase === 'starting' && after.operation === operation) state = { phase: 'open', operation };
    return 'started';
  }

  // What the stop came to; a stop that found its recording finished (or
  // finishing) elsewhere leaves it alone.
  async function stopHotkeyRecordingAndPaste(language?: string): Promise<DictationOutcome> {
    // A release that comes while the recorder still starts waits for it.
    for (let waiting = current(); waiting.phase === 'starting'; waiting = current()) await waiting.recorderStart.catch(() => {});
    const found = current();
    if (found.phase === 'closed') {
      warn('⚠️ No recording operation in progress.');
      return { kind: 'left-alone' };
    }
    // A second stop for the same recording (a direct trigger, an emergency
    // event): the running stop-and-paste finishes and closes it on its own.
    if (found.phase === 'finishing') {
      log('⏳ Stop-and-paste of this recording already under way');
      return { kind: 'left-alone' };
    }
    const { operation } = found;
    if (!hotkeyRecording()) {
      // The back end's stop after the safety stop, whose own run finishes the recording.
      warn('⚠️ Not currently recording. Recording state check failed.');
      close(operation);
      return { kind: 'left-alone' };
    }
    const run = deps.stopAndPaste(language, currentOperationId);
    state = { phase: 'finishing', operation, run };
    let outcome: DictationOutcome;
    try {
      outcome = await run;
    } finally {
      close(operation);
    }
    if (outcome.kind !== 'left-alone') deps.ended({ outcome });
    return outcome;
  }

  return {
    startHotkeyRecording,
    stopHotkeyRecordingAndPaste,
    state: current,
    isOpen: () => state.phase !== 'closed',
    // Its stop-and-paste runs.
    isProcessing: () => state.phase === 'finishing',
    currentOperationId: () => currentOperationId,
  };
}

export type HotkeyOperation = ReturnType<typeof createHotkeyOperation>;
