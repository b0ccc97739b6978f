// The recorder's state as one value. A recording is idle, starting (a
// recorder is being taken), called off (a stop came while it was starting:
// the recorder, once taken, is closed without recording), recording, or
// stopping (the recorder was told to stop and its last data is on the way);
// each state past idle says who started it. A start is taken only when idle
// and a stop only while starting or recording, so a take is never ended by
// another one's stop, and a safety stop is armed exactly while a take records.
import type { RecorderLike } from '../../../lib/media';

// The hotkey (through the orchestrator) or the Record tab's button.
export type RecordingStarter = 'hotkey' | 'button';

export interface Deferred<T> {
  promise: Promise<T>;
  resolve(value: T): void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => {
    resolve = r;
  });
  return { promise, resolve };
}

// One recording: its recorder, the data it delivered so far, when it began,
// and what its end settles with (the assembled recording, or none).
export interface Take {
  recorder: RecorderLike;
  chunks: Blob[];
  startedAt: number;
  ended: Deferred<Blob | undefined>;
}

export type RecorderState =
  | { phase: 'idle' }
  | { phase: 'starting'; by: RecordingStarter }
  // `closed` is settled once the start is over and its recorder closed.
  | { phase: 'called-off'; by: RecordingStarter; closed: Deferred<void> }
  | { phase: 'recording'; by: RecordingStarter; take: Take; safetyStop: ReturnType<typeof setTimeout> }
  | { phase: 'stopping'; by: RecordingStarter; take: Take };

export const IDLE: RecorderState = { phase: 'idle' };

// What a start came to: its take once it records; refused when a recording
// is under way already, failed when the recorder could not start, called off
// when a stop came before it recorded.
export type StartResult = { kind: 'recording'; take: Take } | { kind: 'refused' } | { kind: 'failed' } | { kind: 'called-off' };

// The take the state holds, if any.
export function takeOf(state: RecorderState): Take | undefined {
  return state.phase === 'recording' || state.phase === 'stopping' ? state.take : undefined;
}
