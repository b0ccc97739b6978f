// The microphone of the views' sample recordings for tests: the fake
// microphone and recorders, with a level meter that reads what the test sets.
import type { AnalyserFactory } from '../audio/analyser';
import type { SampleMedia } from '../audio/sample-recording';
import { fakeMedia } from './fake-media';

export function fakeSampleMedia(options: { supported?: string[]; failOpen?: Error } = {}) {
  const mic = fakeMedia();
  if (options.supported) mic.supported = options.supported;
  if (options.failOpen) mic.failure = options.failOpen;
  let magnitude = 0;
  let analysersOpen = 0;
  const analyse: AnalyserFactory = () => {
    analysersOpen++;
    let open = true;
    return {
      bins: 128,
      read: (into) => {
        into.fill(magnitude);
      },
      close: () => {
        if (open) {
          open = false;
          analysersOpen--;
        }
      },
    };
  };
  const sample: SampleMedia = { media: mic.platform, analyse };
  return {
    sample,
    mic,
    // Every magnitude the analyser reads (0-255; 51 is a level of 20 %).
    setMagnitude: (value: number) => {
      magnitude = value;
    },
    // No stream open and no level meter running.
    allReleased: () => mic.openStreams().length === 0 && analysersOpen === 0,
  };
}
