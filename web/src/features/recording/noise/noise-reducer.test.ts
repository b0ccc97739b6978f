import { describe, expect, it } from 'vitest';
import { createNoiseReducer, DEFAULT_NOISE_REDUCTION_SETTINGS, loadNoiseReductionSettings } from './noise-reducer';
import { reduceAggressive, reduceLight, reduceModerate } from './noise-reduction';
import { encodeWav } from '../../../lib/audio/wav';
import { createMemoryStorage } from '../../../lib/storage';
import { junkRecording, wavDecoding, wavRecording } from '../../../lib/testing/fake-audio';

const settings = (changes: Partial<typeof DEFAULT_NOISE_REDUCTION_SETTINGS>) => ({ ...DEFAULT_NOISE_REDUCTION_SETTINGS, enabled: true, ...changes });
const quiet = { log: () => {}, error: () => {} };
const ramp = (n: number) => Float32Array.from({ length: n }, (_, i) => Math.sin(i / 3) * 0.5);

describe('processAudio', () => {
  it.each([
    ['disabled', { enabled: false }],
    ['fast mode', { fastMode: true }],
  ])('gives back the very same recording when %s', async (_name, changes) => {
    const reducer = createNoiseReducer({ createContext: wavDecoding().factory, ...quiet });
    const input = wavRecording([0.5, 0.5]);
    expect(await reducer.processAudio(input, settings(changes))).toBe(input);
  });

  it('reduces silence lightly to 0.3 of itself and writes a 16 kHz WAV', async () => {
    const decoding = wavDecoding();
    const reducer = createNoiseReducer({ createContext: decoding.factory, ...quiet });
    const output = await reducer.processAudio(wavRecording(new Float32Array(100)), settings({ intensity: 'light' }));
    expect(output.type).toBe('audio/wav');
    const bytes = new Uint8Array(await output.arrayBuffer());
    expect(bytes.length).toBe(44 + 200);
    expect(new DataView(bytes.buffer).getUint32(24, true)).toBe(16000);
    await reducer.processAudio(wavRecording([0.1]), settings({ intensity: 'moderate' }));
    expect(decoding.opened).toBe(1); // one context kept for every reduction
    expect(reducer.getPerformanceStats()).toMatchObject({ processedCount: 2, availableProfiles: ['office', 'home', 'outdoor', 'auto'] });
    await reducer.dispose();
    expect(decoding.closed).toBe(1);
    expect(reducer.getPerformanceStats().processedCount).toBe(0);
  });

  it.each([['constructor'], ['toString'], ['__proto__'], ['hasOwnProperty'], ['nowhere']])(
    'reduces with the "auto" profile for the profile name %j',
    async (environmentProfile) => {
      const reducer = createNoiseReducer({ createContext: wavDecoding().factory, ...quiet });
      const input = wavRecording(ramp(4096));
      const reduced = await reducer.processAudio(input, settings({ environmentProfile }));
      const auto = await reducer.processAudio(input, settings({ environmentProfile: 'auto' }));
      expect(reduced).not.toBe(input);
      expect(new Uint8Array(await reduced.arrayBuffer())).toEqual(new Uint8Array(await auto.arrayBuffer()));
    },
  );

  it('gives the input unchanged when it cannot be decoded', async () => {
    const reducer = createNoiseReducer({ createContext: wavDecoding().factory, ...quiet });
    const junk = junkRecording();
    expect(await reducer.processAudio(junk, settings({ intensity: 'light' }))).toBe(junk);
  });
});

describe('reductions', () => {
  it('light passes loud samples and scales the quietest tenth', () => {
    const samples = Float32Array.from([0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9]);
    const out = reduceLight(samples);
    expect(Array.from(out.slice(2))).toEqual(Array.from(samples.slice(2)));
    expect(out[0]).toBe(0);
    expect(out[1]).toBeCloseTo(0.03);
    expect(Array.from(reduceLight(new Float32Array(5)))).toEqual([0, 0, 0, 0, 0]);
  });

  it.each([
    ['moderate', (s: Float32Array) => reduceModerate(s, 'office'), 1024],
    ['aggressive', reduceAggressive, 2048],
  ])('%s gives all zeros for %s samples or fewer', (_name, reduce, limit) => {
    expect(reduce(ramp(limit)).every((v) => v === 0)).toBe(true);
    expect(reduce(ramp(limit + 1)).some((v) => v !== 0)).toBe(true);
  });

  it('moderate keeps loud samples at the profile gain and adds overlapping halves', () => {
    const samples = new Float32Array(2049).fill(0.9);
    const out = reduceModerate(samples, 'unknown-profile'); // falls back to "auto": gain 0.75, threshold up to 1.12
    expect(out[0]).toBeCloseTo(0.9 * 0.2); // .7 × 1.6 = 1.12 > .9 → quiet
    expect(out[100]).toBeCloseTo(0.9 * 0.75); // .5 × 1.6 = .8 < .9 → loud
    expect(out[600]).toBeCloseTo(0.9 * 0.75 * 2); // covered by the frames at 0 and 512
    expect(out[2048]).toBe(0);
  });
});

describe('aggressive reduction', () => {
  it('subtracts twice the noise estimated from the first tenth, after a Hann window', () => {
    const samples = Float32Array.from({ length: 10000 }, (_, i) => (i < 1000 ? (i % 2 ? 0.1 : -0.1) : 0.5));
    const out = reduceAggressive(samples);
    // At a frame's centre the window is 1 and the other frame contributes nothing.
    expect(out[5120]).toBeCloseTo(0.5 - 2 * 0.1, 2);
    // Without noise before it, the signal passes; overlapping windows add up to about 1.
    const clean = reduceAggressive(Float32Array.from({ length: 10000 }, (_, i) => (i < 1000 ? 0 : 0.5)));
    expect(clean[5000]).toBeCloseTo(0.5, 2);
  });
});

describe('WAV encoding and stored settings', () => {
  it('writes 44 + 2n bytes and clamps, scales and truncates samples', () => {
    const bytes = encodeWav(Float32Array.from([-1, 1, 2, 0.5, -0.00001]));
    const view = new DataView(bytes.buffer);
    expect(bytes.length).toBe(54);
    expect(String.fromCharCode(...bytes.slice(0, 4))).toBe('RIFF');
    expect(view.getUint32(4, true)).toBe(46);
    expect([0, 1, 2, 3, 4].map((i) => view.getInt16(44 + 2 * i, true))).toEqual([-32767, 32767, 32767, 16383, 0]);
  });

  it('reads stored settings over the default and falls back on junk', () => {
    const warnings: unknown[] = [];
    const stored = createMemoryStorage({ noiseReductionSettings: '{"enabled":true,"intensity":"light"}' });
    expect(loadNoiseReductionSettings(stored)).toMatchObject({ enabled: true, intensity: 'light', environmentProfile: 'auto' });
    const junk = createMemoryStorage({ noiseReductionSettings: '{oops' });
    expect(loadNoiseReductionSettings(junk, (...a) => warnings.push(a[0]))).toEqual(DEFAULT_NOISE_REDUCTION_SETTINGS);
    expect(warnings).toEqual(['Failed to parse saved noise reduction settings:']);
  });

  it.each([
    ['fields of the wrong kind', { enabled: 'yes', intensity: 3, environmentProfile: null, realTimeProcessing: 0, fastMode: 'no' }, {}],
    ['names that are no setting', { intensity: 'loud', environmentProfile: 'constructor' }, {}],
    [
      'a mix of good and bad',
      { enabled: true, intensity: 'aggressive', environmentProfile: 'toString', fastMode: true, extra: 1 },
      { enabled: true, intensity: 'aggressive', fastMode: true },
    ],
  ])('keeps the default for stored %s', (_name, stored, kept) => {
    const storage = createMemoryStorage({ noiseReductionSettings: JSON.stringify(stored) });
    expect(loadNoiseReductionSettings(storage)).toEqual({ ...DEFAULT_NOISE_REDUCTION_SETTINGS, ...kept });
  });
});
