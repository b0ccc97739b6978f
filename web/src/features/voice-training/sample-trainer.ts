// Records one three-second voice sample at a time for a trigger or a
// correction and hands it to the store.
import { startSampleRecording, type SampleMedia, type SampleRecording } from '../../lib/audio/sample-recording';
import { createStore } from '../../lib/store';
import { realEvery, type EveryFn } from '../../lib/timers';

export const SAMPLE_TICKS = 30; // 3 s of 100 ms ticks
export const MIN_TICKS = 5; // the recording cannot be stopped in its first 0.5 s
export const SAMPLE_TYPES = ['audio/webm;codecs=opus'] as const;

export interface TrainerState {
  recording: boolean;
  ticks: number;
  level: number;
}

export interface SampleTrainerDeps {
  media: SampleMedia;
  // Stores the sample; true when it was kept.
  addSample(recording: Blob): Promise<boolean>;
  onSampleAdded(): void;
  every?: EveryFn;
  log?: (...args: unknown[]) => void;
}

export function createSampleTrainer(deps: SampleTrainerDeps) {
  const every = deps.every ?? realEvery;
  const log = deps.log ?? console.log;
  const store = createStore<TrainerState>({ recording: false, ticks: 0, level: 0 });
  let current: SampleRecording | undefined;
  let released = false;

  async function record(): Promise<void> {
    if (store.get().recording || released) return;
    store.set({ recording: true, ticks: 0, level: 0 });
    let recording: SampleRecording;
    try {
      recording = await startSampleRecording(
        deps.media,
        {
          types: SAMPLE_TYPES,
          maxTicks: SAMPLE_TICKS,
          onTick: (ticks, level) => store.set({ ticks, level }),
        },
        every,
      );
    } catch (failure) {
      log('❌ Failed to start voice sample recording:', failure);
      store.set({ recording: false });
      return;
    }
    if (released) {
      recording.release();
      return;
    }
    current = recording;
    const recorded = await recording.done;
    current = undefined;
    store.set({ recording: false, level: 0 });
    if (!recorded || released) return;
    if (await deps.addSample(new Blob([recorded], { type: 'audio/webm' }))) deps.onSampleAdded();
  }

  return {
    store,
    record,
    stop(): void {
      if (store.get().ticks >= MIN_TICKS) current?.stop();
    },
    // The dialog closed: a running recording ends and is not kept.
    release(): void {
      released = true;
      current?.release();
      current = undefined;
    },
  };
}

export type SampleTrainer = ReturnType<typeof createSampleTrainer>;
