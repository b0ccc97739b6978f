// One recording at a time from the ready recorders: the start, the data the
// recorder delivers, the stop with the assembled recording (or, before the
// recorder runs, the start called off), a recorder that breaks down, and the
// safety stop's timer. Its state is one RecorderState
// value; the view is told each time a recording begins and each time it ends.
import type { Invoke } from '../../../lib/bridge';
import { errorText } from '../../../lib/errors';
import type { RecorderLike } from '../../../lib/media';
import { markRoad } from '../../../lib/road-marks';
import type { RecorderSource } from './recorder-source';
import { deferred, IDLE, takeOf, type RecorderState, type RecordingStarter, type StartResult, type Take } from './recorder-state';

type Log = (...args: unknown[]) => void;

export interface RecordingStateUpdate {
  isRecording: boolean;
  duration: number;
  audioLevel: number;
  error?: string;
}

export interface RecordingOptions {
  maxDuration?: number; // seconds
  [other: string]: unknown;
}

export interface RecorderSessionDeps {
  source: RecorderSource;
  invoke: Invoke;
  now: () => number;
  // The safety stop's limit in seconds for a recording started with these options.
  safetyStopSeconds(options: RecordingOptions): number;
  isExtendedRecordingMode(): boolean;
  // A recording was assembled at its stop.
  onRecording(recording: Blob): void;
  // The safety stop's time has come for the recording under way.
  onSafetyStop(limitSeconds: number, by: RecordingStarter): void;
  log: Log;
  warn: Log;
  error: Log;
}

// The words of a failed start: the error's name and message together, so
// that "NotFoundError" is seen whether the engine put it in one or the other.
function startFailureText(failure: unknown): string {
  if (failure instanceof Error) return failure.name && failure.name !== 'Error' ? `${failure.name}: ${failure.message}` : failure.message;
  return errorText(failure) ?? String(failure);
}

export function createRecorderSession(deps: RecorderSessionDeps) {
  const { source, invoke, now, log, warn, error } = deps;
  let state: RecorderState = IDLE;
  // Read through a call: the state changes while a start waits for its recorder.
  const current = (): RecorderState => state;
  let listener: ((update: RecordingStateUpdate) => void) | undefined;
  const metrics = { starts: 0, lastStartMs: 0, recordings: 0, totalAudioKB: 0 };

  function notify(update: RecordingStateUpdate): void {
    try {
      listener?.(update);
    } catch (failure) {
      error('❌ Recording state callback failed:', failure);
    }
  }

  const ended = (take: Take): RecordingStateUpdate => ({ isRecording: false, duration: now() - take.startedAt, audioLevel: 0 });

  // Ends a take's bookkeeping whichever way it ended: the session is idle
  // again if the take was its own, the recorder's stream is closed, and the
  // take's end is settled.
  function finish(take: Take, recording: Blob | undefined): void {
    if (takeOf(state) === take) {
      if (state.phase === 'recording') clearTimeout(state.safetyStop);
      state = IDLE;
    }
    source.release(take.recorder);
    take.ended.resolve(recording);
  }

  function assemble(take: Take): Blob | undefined {
    if (take.chunks.length === 0) {
      warn('⚠️ No audio data collected during recording');
      return undefined;
    }
    const recording = new Blob(take.chunks, { type: take.recorder.mimeType || 'audio/webm' });
    markRoad('recorder-stopped');
    log(`📊 Audio size: ${Math.round(recording.size / 1024)}KB`);
    metrics.recordings++;
    metrics.totalAudioKB += recording.size / 1024;
    deps.onRecording(recording);
    return recording;
  }

  function listen(take: Take): void {
    take.recorder.ondataavailable = (event) => {
      if (event.data && event.data.size > 0) take.chunks.push(event.data);
    };
    take.recorder.onerror = (event) => {
      error('❌ MediaRecorder error:', (event as { error?: unknown })?.error ?? event);
      // A recorder that broke down while recording ends the recording; nothing is kept.
      if (state.phase === 'recording' && state.take === take && take.recorder.state === 'inactive') {
        notify(ended(take));
        finish(take, undefined);
      }
    };
  }

  async function start(by: RecordingStarter, options: RecordingOptions = {}): Promise<StartResult> {
    if (state.phase !== 'idle') {
      warn('Already recording, ignoring startRecording call');
      return { kind: 'refused' };
    }
    state = { phase: 'starting', by };
    const asked = now();
    let recorder: RecorderLike | undefined;
    try {
      // Not waited for: the recorder starts at once, the clipboard is empty long before the paste.
      void invoke('clear_clipboard_on_recording_start').catch((failure) => warn('⚠️ Failed to clear clipboard (non-critical):', errorText(failure) ?? failure));
      recorder = await source.takeRecorder();
      if (!recorder) throw new Error('Failed to create MediaRecorder');
      const found = current();
      // Stopped while its microphone opened: the recorder is closed unused.
      if (found.phase === 'called-off') {
        source.release(recorder);
        state = IDLE;
        found.closed.resolve();
        return { kind: 'called-off' };
      }
      const take: Take = { recorder, chunks: [], startedAt: 0, ended: deferred() };
      listen(take);
      recorder.start();
      take.startedAt = now();
      const limit = deps.safetyStopSeconds(options);
      const safetyStop = setTimeout(() => deps.onSafetyStop(limit, by), limit * 1000);
      state = { phase: 'recording', by, take, safetyStop };
      metrics.starts++;
      metrics.lastStartMs = take.startedAt - asked;
      notify({ isRecording: true, duration: 0, audioLevel: 0 });
      if (deps.isExtendedRecordingMode()) log(`⏱️ Extended recording mode active - recording stops after ${limit} seconds`);
      return { kind: 'recording', take };
    } catch (failure) {
      const message = startFailureText(failure);
      error('❌ Failed to start recording:', message);
      if (message.includes('Permission denied') || message.includes('NotAllowedError')) {
        error('🚫 Microphone permission denied. Please allow microphone access.');
      } else if (message.includes('NotFoundError')) {
        error('🎙️ No microphone found. Please connect a microphone.');
      }
      if (recorder) source.release(recorder);
      const found = current();
      if (found.phase === 'starting' || found.phase === 'called-off') state = IDLE;
      notify({ isRecording: false, duration: 0, error: message, audioLevel: 0 });
      if (found.phase !== 'called-off') return { kind: 'failed' };
      found.closed.resolve();
      return { kind: 'called-off' };
    }
  }

  // A start not yet recording is called off; the stop is over once its
  // recorder is closed again.
  function callOff(found: RecorderState & { phase: 'starting' | 'called-off' }): Promise<void> {
    if (found.phase === 'called-off') return found.closed.promise;
    const closed = deferred<void>();
    state = { phase: 'called-off', by: found.by, closed };
    return closed.promise;
  }

  // The recording under way, assembled; none when nothing records (a take
  // that is already stopping is left to its own run). A stop while the
  // recorder is still being taken ends that start: it waits until the
  // microphone has opened and been closed again, and nothing was recorded.
  async function stop(): Promise<Blob | undefined> {
    const found = state;
    if (found.phase === 'starting' || found.phase === 'called-off') {
      log('🛑 Recording stopped before it began; its recorder is closed unused');
      await callOff(found);
      return undefined;
    }
    if (found.phase !== 'recording' || found.take.recorder.state === 'inactive') {
      warn('⚠️ No active recording to stop');
      // Its recorder broke down before saying so: the recording ends here.
      if (found.phase === 'recording') {
        notify(ended(found.take));
        finish(found.take, undefined);
      }
      return undefined;
    }
    const { take, by } = found;
    clearTimeout(found.safetyStop);
    const { recorder } = take;
    const stopped = new Promise<Blob | undefined>((resolve, reject) => {
      recorder.onstop = () => resolve(assemble(take));
      recorder.onerror = (event) => reject(new Error(`Recorder failed: ${errorText((event as { error?: unknown })?.error) ?? 'unknown error'}`));
    });
    try {
      recorder.stop();
    } catch (failure) {
      notify(ended(take));
      finish(take, undefined);
      throw failure;
    }
    state = { phase: 'stopping', by, take };
    notify(ended(take));
    let recording: Blob | undefined;
    try {
      recording = await stopped;
      return recording;
    } finally {
      finish(take, recording);
    }
  }

  // The recorder is stopped without waiting for its data (or its start called
  // off); nothing is kept.
  function dispose(): void {
    if (state.phase === 'starting') void callOff(state);
    const take = takeOf(state);
    if (take) {
      try {
        if (take.recorder.state !== 'inactive') take.recorder.stop();
      } catch {
        // Stopping a recorder that is going away anyway.
      }
      finish(take, undefined);
    }
    listener = undefined;
  }

  return {
    start,
    stop,
    dispose,
    state: (): RecorderState => state,
    isRecording: () => state.phase === 'recording',
    onStateChange(callback: (update: RecordingStateUpdate) => void): void {
      listener = callback;
    },
    stats: () => ({
      isRecording: state.phase === 'recording',
      starts: metrics.starts,
      lastStartMs: metrics.lastStartMs,
      averageAudioSizeKB: metrics.recordings ? Math.round(metrics.totalAudioKB / metrics.recordings) : 0,
    }),
  };
}

export type RecorderSession = ReturnType<typeof createRecorderSession>;
