// A live microphone level source: the frequency magnitudes of a stream, as the
// level meters read them; a test hands in its own.
import type { MediaStreamLike } from '../media';

export interface LevelSource {
  // Fills the array with the current frequency magnitudes (0-255).
  read(into: Uint8Array<ArrayBuffer>): void;
  readonly bins: number;
  close(): void;
}

export type AnalyserFactory = (stream: MediaStreamLike) => LevelSource;

// An analyser with a transform size of 256 (128 magnitudes) on the stream.
export const browserAnalyser: AnalyserFactory = (stream) => {
  const context = new AudioContext();
  const analyser = context.createAnalyser();
  analyser.fftSize = 256;
  context.createMediaStreamSource(stream as MediaStream).connect(analyser);
  return {
    read: (into) => analyser.getByteFrequencyData(into),
    bins: analyser.frequencyBinCount,
    close: () => {
      void context.close().catch(() => {});
    },
  };
};
