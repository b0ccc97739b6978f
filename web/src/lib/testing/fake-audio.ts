// A decoder for tests: reads mono 16-bit PCM WAV (what the noise reducer
// writes) and refuses anything else, as a real decoder refuses junk.
import type { DecodingContextFactory } from '../audio/decoding';
import { encodeWav } from '../audio/wav';

export interface FakeDecoding {
  factory: DecodingContextFactory;
  opened: number;
  closed: number;
}

export function wavDecoding(): FakeDecoding {
  const state: FakeDecoding = {
    opened: 0,
    closed: 0,
    factory: () => {
      state.opened++;
      return {
        async decodeAudioData(data: ArrayBuffer) {
          const view = new DataView(data);
          const tag = (offset: number) => String.fromCharCode(...new Uint8Array(data, offset, 4));
          if (data.byteLength < 44 || tag(0) !== 'RIFF' || tag(8) !== 'WAVE') throw new Error('Unable to decode audio data');
          const count = view.getUint32(40, true) / 2;
          const samples = new Float32Array(count);
          for (let i = 0; i < count; i++) samples[i] = view.getInt16(44 + 2 * i, true) / 32767;
          return { getChannelData: () => samples };
        },
        close() {
          state.closed++;
        },
      };
    },
  };
  return state;
}

export function wavRecording(samples: ArrayLike<number>): Blob {
  return new Blob([encodeWav(Float32Array.from(samples))], { type: 'audio/wav' });
}

export const junkRecording = (bytes = [1, 2, 3, 4, 5]): Blob => new Blob([new Uint8Array(bytes)], { type: 'audio/webm' });

// A steady tone: a recording that decodes to a fingerprint that is not all zero.
export const tone = (frequency: number, length = 1600, amplitude = 0.2) =>
  Array.from({ length }, (_, i) => amplitude * Math.sin((2 * Math.PI * frequency * i) / 16000));
