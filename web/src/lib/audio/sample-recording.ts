// A short recording from the microphone with a live level, as the
// microphone test and the voice training make it: it ticks every 100 ms,
// stops itself after a number of ticks, and hands over what it recorded.
import type { EveryFn } from '../timers';
import { realEvery } from '../timers';
import { levelFromMagnitudes } from './level';
import {
  microphoneConstraints, RECORDER_BITS_PER_SECOND, stopTracks, type MediaPlatform, type RecorderLike,
} from './microphone';

export const TICK_MS = 100;

export interface SampleRecordingOptions {
  deviceId?: string | null;
  // The first one the engine's recorder supports is used.
  types: readonly string[];
  maxTicks: number;
  onTick?(ticks: number, level: number): void;
}

export interface SampleRecording {
  // Ends the recording; `done` then gives what was recorded.
  stop(): void;
  // Ends everything at once and throws the recording away.
  release(): void;
  readonly done: Promise<Blob | null>;
}

export async function startSampleRecording(
  media: MediaPlatform, options: SampleRecordingOptions, every: EveryFn = realEvery,
): Promise<SampleRecording> {
  const stream = await media.getUserMedia(microphoneConstraints(options.deviceId));
  let meter: ReturnType<MediaPlatform['analyse']> | undefined;
  let recorder: RecorderLike;
  try {
    meter = media.analyse(stream);
    const type = options.types.find((t) => media.isTypeSupported(t));
    if (!type) throw new Error('No supported audio codec found');
    recorder = media.createRecorder(stream, { mimeType: type, audioBitsPerSecond: RECORDER_BITS_PER_SECOND });
  } catch (failure) {
    meter?.close();
    stopTracks(stream);
    throw failure;
  }

  const chunks: Blob[] = [];
  const bins = new Uint8Array(meter.analyser.frequencyBinCount);
  let discarded = false;
  let stopTimer: (() => void) | undefined;
  let finish!: (recording: Blob | null) => void;
  const done = new Promise<Blob | null>((resolve) => { finish = resolve; });

  const releaseDevices = () => {
    stopTimer?.();
    stopTimer = undefined;
    meter?.close();
    meter = undefined;
    stopTracks(stream);
  };
  const stop = () => {
    releaseDevices();
    if (recorder.state !== 'inactive') recorder.stop();
  };

  recorder.ondataavailable = (event) => { if (event.data.size > 0) chunks.push(event.data); };
  recorder.onstop = () => {
    releaseDevices();
    finish(discarded || chunks.length === 0 ? null : new Blob(chunks, { type: recorder.mimeType || 'audio/webm' }));
  };
  recorder.start();

  let ticks = 0;
  stopTimer = every(TICK_MS, () => {
    ticks++;
    meter?.analyser.getByteFrequencyData(bins);
    options.onTick?.(ticks, levelFromMagnitudes(bins));
    if (ticks >= options.maxTicks) stop();
  });

  return {
    stop,
    release() {
      discarded = true;
      stop();
      finish(null);
    },
    done,
  };
}
