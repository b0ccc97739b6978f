// The settings' five-second microphone test: record a sample from the chosen
// microphone with a live level, then play it back.
import { RECORDER_MIME_TYPES } from '../../lib/media';
import { startSampleRecording, type SampleMedia, type SampleRecording } from '../../lib/audio/sample-recording';
import { createStore } from '../../lib/store';
import { realEvery, type EveryFn } from '../../lib/timers';

export const TEST_TICKS = 50; // 5 s of 100 ms ticks

export interface MicrophoneTestState {
  phase: 'idle' | 'recording' | 'done';
  seconds: number;
  level: number;
  error: string;
  playing: boolean;
  playError: string;
  hasRecording: boolean;
}

export interface Player {
  play(): Promise<void>;
  pause(): void;
  onended: (() => void) | null;
}

export interface MicrophoneTestDeps {
  media: SampleMedia;
  every?: EveryFn;
  // A player for a recording; the test keeps its own object URL.
  createPlayer?(url: string): Player;
  objectUrls?: { create(blob: Blob): string; revoke(url: string): void };
}

const idle = (): MicrophoneTestState => ({
  phase: 'idle',
  seconds: 0,
  level: 0,
  error: '',
  playing: false,
  playError: '',
  hasRecording: false,
});

export function createMicrophoneTest(deps: MicrophoneTestDeps) {
  const every = deps.every ?? realEvery;
  const urls = deps.objectUrls ?? { create: (b: Blob) => URL.createObjectURL(b), revoke: (u: string) => URL.revokeObjectURL(u) };
  const createPlayer = deps.createPlayer ?? ((url: string) => new Audio(url) as unknown as Player);
  const store = createStore<MicrophoneTestState>(idle());
  let recording: SampleRecording | undefined;
  let url: string | undefined;
  let player: Player | undefined;
  let generation = 0;

  const forgetRecording = () => {
    player?.pause();
    player = undefined;
    if (url) urls.revoke(url);
    url = undefined;
  };

  // Records from the device given ("" for the system default).
  async function start(deviceId: string): Promise<void> {
    if (store.get().phase === 'recording') return;
    const current = ++generation;
    forgetRecording();
    store.set({ ...idle(), phase: 'recording' });
    try {
      const started = await startSampleRecording(
        deps.media,
        {
          deviceId: deviceId || null,
          types: RECORDER_MIME_TYPES,
          maxTicks: TEST_TICKS,
          onTick: (ticks, level) => {
            if (current === generation) store.set({ seconds: ticks / 10, level });
          },
        },
        every,
      );
      if (current !== generation) {
        started.release();
        return;
      }
      recording = started;
      const recorded = await started.done;
      if (current !== generation) return;
      recording = undefined;
      if (recorded) url = urls.create(recorded);
      store.set({ phase: recorded ? 'done' : 'idle', level: 0, hasRecording: !!recorded });
    } catch (failure) {
      if (current !== generation) return;
      store.set({ ...idle(), error: (failure instanceof Error ? failure.message : String(failure ?? '')) || 'Unknown error occurred' });
    }
  }

  async function play(): Promise<void> {
    if (!url || store.get().playing) return;
    player = createPlayer(url);
    const current = player;
    current.onended = () => {
      if (player === current) store.set({ playing: false });
    };
    store.set({ playing: true, playError: '' });
    try {
      await current.play();
    } catch {
      store.set({ playing: false, playError: 'Failed to play test recording' });
    }
  }

  return {
    store,
    start,
    play,
    // Throws the recording away and starts over.
    recordNew(): void {
      generation++;
      recording?.release();
      recording = undefined;
      forgetRecording();
      store.set(idle());
    },
    // The panel went away: timers, analyser, microphone, recorder and recording all end.
    dispose(): void {
      generation++;
      recording?.release();
      recording = undefined;
      forgetRecording();
    },
  };
}

export type MicrophoneTest = ReturnType<typeof createMicrophoneTest>;
