// Audio decoding as the page's web engine offers it, behind a small interface
// so that tests can hand in their own decoder.
import { blobBytes } from './blob-bytes';

export interface DecodedAudio {
  getChannelData(channel: number): Float32Array;
}

export interface DecodingContext {
  decodeAudioData(data: ArrayBuffer): Promise<DecodedAudio>;
  close(): Promise<void> | void;
}

export type DecodingContextFactory = (sampleRate: number) => DecodingContext;

export const browserDecodingContext: DecodingContextFactory = (sampleRate) => {
  const Context = (globalThis as { AudioContext?: new (options: { sampleRate: number }) => DecodingContext }).AudioContext;
  if (!Context) throw new Error('Audio decoding is not available in this window');
  return new Context({ sampleRate });
};

// Decodes a recording with a context of its own and closes it afterwards,
// also after a failure; gives the first channel. The bytes are those the
// transcription request already read; the decoder takes away the buffer it is
// given, so it gets a copy.
export async function decodeFirstChannel(factory: DecodingContextFactory, recording: Blob, sampleRate = 16000): Promise<Float32Array> {
  const context = factory(sampleRate);
  try {
    const decoded = await context.decodeAudioData((await blobBytes(recording)).slice().buffer);
    return decoded.getChannelData(0);
  } finally {
    await context.close();
  }
}
