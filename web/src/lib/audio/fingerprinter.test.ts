import { describe, expect, it } from 'vitest';
import { tone, wavDecoding, wavRecording } from '../testing/fake-audio';
import { blobBytes } from './blob-bytes';
import type { DecodingContextFactory } from './decoding';
import { createFingerprinter } from './fingerprinter';

describe('the fingerprint of a recording', () => {
  it('is decoded once, and each caller gets a copy of its own', async () => {
    const decoding = wavDecoding();
    const fingerprinter = createFingerprinter({ createContext: decoding.factory });
    const recording = wavRecording(tone(440));
    const [a, b] = await Promise.all([fingerprinter.generateAudioFingerprint(recording, 'a'), fingerprinter.generateAudioFingerprint(recording)]);
    expect(decoding.opened).toBe(1);
    expect(a).toEqual(b);
    a[0] = 999;
    expect(await fingerprinter.generateAudioFingerprint(recording)).toEqual(b);
    // A cleared cache decodes again.
    fingerprinter.clear();
    await fingerprinter.generateAudioFingerprint(recording);
    expect(decoding.opened).toBe(2);
  });

  it('is decoded again after a decoding failed', async () => {
    const decoding = wavDecoding();
    let failures = 1;
    const flaky: DecodingContextFactory = (rate) => {
      if (failures-- > 0) return { decodeAudioData: () => Promise.reject(new Error('busy')), close: () => {} };
      return decoding.factory(rate);
    };
    const fingerprinter = createFingerprinter({ createContext: flaky, error: () => {} });
    const recording = wavRecording(tone(440));
    const fallback = await fingerprinter.generateAudioFingerprint(recording);
    expect(fallback).toHaveLength(32);
    expect(await fingerprinter.generateAudioFingerprint(recording)).toHaveLength(48);
  });

  it("leaves the recording's bytes whole for the others who read them", async () => {
    const decoding = wavDecoding();
    // A real decoder takes the buffer away from the page.
    const taking: DecodingContextFactory = (rate) => {
      const context = decoding.factory(rate);
      return { decodeAudioData: (data) => context.decodeAudioData(structuredClone(data, { transfer: [data] })), close: context.close };
    };
    const recording = wavRecording(tone(440));
    const size = (await blobBytes(recording)).length;
    expect(await createFingerprinter({ createContext: taking }).generateAudioFingerprint(recording)).toHaveLength(48);
    expect((await blobBytes(recording)).length).toBe(size);
  });
});
