// A short recording from the microphone with a live level, as the
// microphone test and the voice training make it: it ticks every 100 ms,
// stops itself after a number of ticks, and hands over what it recorded.
import { AUDIO_BITS_PER_SECOND, stopTracks, streamConstraints, type MediaPlatform, type RecorderLike } from '../media';
import { realEvery, type EveryFn } from '../timers';
import type { AnalyserFactory, LevelSource } from './analyser';
import { levelFromMagnitudes } from './level';

export const TICK_MS = 100;

// The microphone and the level meter a sample is recorded with.
export interface SampleMedia {
  media: MediaPlatform;
  analyse: AnalyserFactory;
}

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
  { media, analyse }: SampleMedia,
  options: SampleRecordingOptions,
  every: EveryFn = realEvery,
): Promise<SampleRecording> {
  const stream = await media.getUserMedia(streamConstraints(options.deviceId ?? null));
  let meter: LevelSource | undefined;
  let recorder: RecorderLike;
  try {
    const type = options.types.find((t) => media.isTypeSupported(t));
    if (!type) throw new Error('No supported audio codec found');
    meter = analyse(stream);
    recorder = media.createRecorder(stream, { mimeType: type, audioBitsPerSecond: AUDIO_BITS_PER_SECOND });
  } catch (failure) {
    meter?.close();
    stopTracks(stream);
    throw failure;
  }

  const chunks: Blob[] = [];
  const bins = new Uint8Array(meter.bins);
  let discarded = false;
  let stopTimer: (() => void) | undefined;
  let finish!: (recording: Blob | null) => void;
  const done = new Promise<Blob | null>((resolve) => {
    finish = resolve;
  });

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

  recorder.ondataavailable = (event) => {
    if (event.data.size > 0) chunks.push(event.data);
  };
  recorder.onstop = () => {
    releaseDevices();
    finish(discarded || chunks.length === 0 ? null : new Blob(chunks, { type: recorder.mimeType || 'audio/webm' }));
  };
  recorder.onerror = () => {
    releaseDevices();
    finish(null);
  };
  recorder.start();

  let ticks = 0;
  stopTimer = every(TICK_MS, () => {
    ticks++;
    meter?.read(bins);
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
