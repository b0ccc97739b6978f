// Ready recorders for the capture client, so that a recording starts as soon
// as the hotkey is pressed: a pool of recorders, each on an open microphone
// stream with its tracks disabled, and one pre-warmed stream for when the pool
// is empty. A change of microphone or of the system's devices empties both and
// warms them again on the device now chosen; a stream that has ended is never used.
import {
  AUDIO_BITS_PER_SECOND,
  isLive,
  RECORDER_MIME_TYPES,
  setTracksEnabled,
  stopTracks,
  streamConstraints,
  type MediaPlatform,
  type MediaStreamLike,
  type RecorderLike,
} from '../../../lib/media';

export { AUDIO_BITS_PER_SECOND, RECORDER_MIME_TYPES, streamConstraints };
export const POOL_SIZE = 2;

type Log = (...args: unknown[]) => void;

export interface RecorderSourceDeps {
  media: MediaPlatform;
  deviceId: () => string | null;
  log: Log;
  warn: Log;
  error: Log;
}

export function createRecorderSource(deps: RecorderSourceDeps) {
  const { media, log, warn, error } = deps;
  let preWarmedStream: MediaStreamLike | undefined;
  let preWarmingInProgress = false;
  let pool: RecorderLike[] = [];
  let poolInitialized = false;
  let filling = false;
  let fillAgain = false;
  // Bumped when the device changes: a stream opened for an older one is closed, not kept.
  let generation = 0;
  let disposed = false;
  const timers = new Set<ReturnType<typeof setTimeout>>();
  const stats = { poolRequests: 0, poolHits: 0 };

  // Streams asked for and not yet answered; the answer itself is handed on as
  // it comes. Streams for a new choice of device are asked for only once none
  // is: the browser hands a stream asked for meanwhile the capture that an
  // open in flight holds, the old device's.
  let opening = 0;
  const waitingForAnswers: (() => void)[] = [];
  const answered = () => {
    opening--;
    if (opening === 0) for (const go of waitingForAnswers.splice(0)) go();
  };
  // At once when no stream is being opened, else as the last one answers.
  const whenAllAnswered = (go: () => void) => {
    if (opening === 0) go();
    else waitingForAnswers.push(go);
  };

  function openStream(): Promise<MediaStreamLike> {
    const asked = media.getUserMedia(streamConstraints(deps.deviceId()));
    opening++;
    asked.then(answered, answered);
    return asked;
  }

  function later(ms: number, run: () => unknown): void {
    if (disposed) return;
    const timer = setTimeout(() => {
      timers.delete(timer);
      void run();
    }, ms);
    timers.add(timer);
  }

  function makeRecorder(stream: MediaStreamLike): RecorderLike | undefined {
    const mimeType = RECORDER_MIME_TYPES.find((type) => media.isTypeSupported(type));
    if (!mimeType) {
      error('❌ No supported audio codec found');
      return undefined;
    }
    try {
      return media.createRecorder(stream, { mimeType, audioBitsPerSecond: AUDIO_BITS_PER_SECOND });
    } catch (failure) {
      error('❌ Failed to create MediaRecorder:', failure);
      return undefined;
    }
  }

  async function preWarm(): Promise<void> {
    if (preWarmingInProgress || disposed) return;
    preWarmingInProgress = true;
    const opened = generation;
    let stale = false;
    try {
      const stream = await openStream();
      if (opened !== generation || disposed) {
        stopTracks(stream);
        stale = true;
        return;
      }
      setTracksEnabled(stream, false);
      if (preWarmedStream && preWarmedStream !== stream) stopTracks(preWarmedStream);
      preWarmedStream = stream;
      log('🔥 Audio stream pre-warmed and ready');
    } catch (failure) {
      warn('⚠️ Audio stream pre-warming failed:', failure);
    } finally {
      preWarmingInProgress = false;
      if (stale && !disposed) whenAllAnswered(() => void preWarm());
    }
  }

  async function fillPool(): Promise<void> {
    if (disposed) return;
    if (filling) {
      fillAgain = true;
      return;
    }
    filling = true;
    let stale = false;
    try {
      do {
        if (stale) await new Promise<void>(whenAllAnswered);
        stale = false;
        fillAgain = false;
        const opened = generation;
        while (pool.length < POOL_SIZE && !disposed) {
          let stream: MediaStreamLike;
          try {
            stream = await openStream();
          } catch (failure) {
            warn('⚠️ Failed to create pooled MediaRecorder:', failure);
            break;
          }
          if (opened !== generation || disposed) {
            stopTracks(stream);
            stale = true;
            fillAgain = !disposed;
            break;
          }
          const recorder = makeRecorder(stream);
          if (!recorder) {
            stopTracks(stream);
            warn('⚠️ Failed to create pooled MediaRecorder:', 'no recorder');
            break;
          }
          setTracksEnabled(stream, false);
          pool.push(recorder);
        }
      } while (fillAgain && !disposed);
    } finally {
      filling = false;
    }
  }

  async function initializePool(): Promise<void> {
    log('🔄 Initializing recording pool...');
    await fillPool();
    poolInitialized = true;
    log('🚀 Recording pool initialized');
  }

  // The pre-warmed stream while it still delivers sound, else a fresh one.
  async function streamForNewRecorder(): Promise<MediaStreamLike> {
    const stream = preWarmedStream;
    preWarmedStream = undefined;
    if (stream && isLive(stream)) {
      setTracksEnabled(stream, true);
      later(100, preWarm);
      return stream;
    }
    if (stream) stopTracks(stream);
    return openStream();
  }

  // A recorder ready to start, its stream's tracks enabled; undefined when none can be made.
  async function takeRecorder(): Promise<RecorderLike | undefined> {
    stats.poolRequests++;
    let dropped = false;
    while (pool.length > 0) {
      const recorder = pool.shift()!;
      if (recorder.state === 'inactive' && isLive(recorder.stream)) {
        stats.poolHits++;
        setTracksEnabled(recorder.stream, true);
        later(100, fillPool);
        return recorder;
      }
      stopTracks(recorder.stream);
      dropped = true;
    }
    if (dropped) {
      warn('⚠️ Dropped pooled recorders whose microphone stream has ended');
      later(100, fillPool);
    }
    log('🎙️ Creating new MediaRecorder (pool empty)');
    const stream = await streamForNewRecorder();
    const recorder = makeRecorder(stream);
    if (!recorder) stopTracks(stream);
    return recorder;
  }

  // After a recording: its stream is closed, and the ready streams are made again.
  function release(recorder: RecorderLike): void {
    stopTracks(recorder.stream);
    later(500, preWarm);
    later(700, fillPool);
  }

  // The microphone or the devices changed: nothing opened before is used.
  function rewarm(): void {
    if (disposed) return;
    generation++;
    for (const recorder of pool) stopTracks(recorder.stream);
    pool = [];
    stopTracks(preWarmedStream);
    preWarmedStream = undefined;
    const chosen = generation;
    whenAllAnswered(() => {
      if (chosen !== generation || disposed) return;
      void preWarm();
      void fillPool();
    });
  }

  function start(): void {
    void preWarm();
    later(1000, initializePool);
  }

  function dispose(): void {
    disposed = true;
    for (const timer of timers) clearTimeout(timer);
    timers.clear();
    for (const recorder of pool) stopTracks(recorder.stream);
    pool = [];
    stopTracks(preWarmedStream);
    preWarmedStream = undefined;
  }

  return {
    start,
    takeRecorder,
    release,
    rewarm,
    dispose,
    preWarm,
    fillPool,
    getStats: () => ({
      poolSize: pool.length,
      targetSize: POOL_SIZE,
      poolInitialized,
      preWarmed: !!preWarmedStream,
      opening,
      poolRequests: stats.poolRequests,
      poolHits: stats.poolHits,
      poolHitRate: stats.poolRequests === 0 ? 0 : stats.poolHits / stats.poolRequests,
    }),
  };
}

export type RecorderSource = ReturnType<typeof createRecorderSource>;
