// A microphone for view tests: streams whose tracks record being stopped, an
// analyser that reads a level the test sets, and recorders that deliver one
// block of data when stopped.
import type { MediaPlatform, RecorderLike } from '../audio/microphone';

export interface FakeRecorder extends RecorderLike {
  options: { mimeType: string; audioBitsPerSecond: number };
}

export function fakeMedia(options: { supported?: string[]; failOpen?: Error; data?: number[] } = {}) {
  const supported = new Set(options.supported ?? ['audio/webm;codecs=opus', 'audio/webm']);
  const opened: { constraints: MediaStreamConstraints; stopped: boolean }[] = [];
  const recorders: FakeRecorder[] = [];
  let level = 0; // each magnitude, 0-255
  let analysersOpen = 0;

  const media: MediaPlatform = {
    async getUserMedia(constraints) {
      if (options.failOpen) throw options.failOpen;
      const entry = { constraints, stopped: false };
      opened.push(entry);
      const track = { stop: () => { entry.stopped = true; } };
      return { getTracks: () => [track] } as unknown as MediaStream;
    },
    analyse() {
      analysersOpen++;
      let open = true;
      return {
        analyser: { frequencyBinCount: 128, getByteFrequencyData: (into: Uint8Array) => into.fill(level) },
        close: () => { if (open) { open = false; analysersOpen--; } },
      };
    },
    isTypeSupported: (type) => supported.has(type),
    createRecorder(_stream, recorderOptions) {
      const recorder: FakeRecorder = {
        state: 'inactive',
        mimeType: recorderOptions.mimeType,
        options: recorderOptions,
        ondataavailable: null,
        onstop: null,
        start() { (this as { state: string }).state = 'recording'; },
        stop() {
          if (this.state === 'inactive') return;
          (this as { state: string }).state = 'inactive';
          const data = options.data ?? [26, 69, 223, 163];
          this.ondataavailable?.({ data: new Blob([new Uint8Array(data)], { type: recorderOptions.mimeType }) });
          this.onstop?.();
        },
      };
      recorders.push(recorder);
      return recorder;
    },
  };
  return {
    media, opened, recorders,
    // Sets every magnitude the analyser reads (0-255; 51 is a level of 20 %).
    setMagnitude: (magnitude: number) => { level = magnitude; },
    get analysersOpen() { return analysersOpen; },
    allReleased: () => opened.every((o) => o.stopped) && analysersOpen === 0,
  };
}
