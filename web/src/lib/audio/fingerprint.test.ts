import { describe, expect, it } from 'vitest';
import { computeFingerprint, fallbackFingerprint, fingerprintScore, FINGERPRINT_LENGTH } from './fingerprint';

describe('computeFingerprint', () => {
  it('gives loudness, zero crossings and weighted position per segment', () => {
    // 16 segments of 4 samples: [0.1, -0.1, 0.1, -0.1]
    const samples = Array.from({ length: 64 }, (_, i) => (i % 2 === 0 ? 0.1 : -0.1));
    const fp = computeFingerprint(samples);
    expect(fp).toHaveLength(FINGERPRINT_LENGTH);
    // rms 0.1 → 100; 3 crossings / 4 → 750 → 255; position (0+1+2+3)/4/4 = 0.375 → 375 → 255
    expect(fp.slice(0, 3)).toEqual([100, 255, 255]);
  });

  it.each([
    ['silence', new Array(160).fill(0), 0, 0, 0],
    ['a zero counts as non-negative; a position above 255 is cut', [0, 0.001, 0, 0.001, ...new Array(60).fill(0)], 0, 0, 255],
    ['a sign change counts', [0.1, -0.1, -0.1, -0.1, ...new Array(60).fill(0)], 100, 250, 255],
    ['a single click in a segment', [0, 0.05, 0, 0, ...new Array(60).fill(0)], 25, 0, 250],
  ])('%s', (_name, samples, loudness, crossings, position) => {
    expect(computeFingerprint(samples).slice(0, 3)).toEqual([loudness, crossings, position]);
  });

  it('ignores samples past 16 equal segments and gives zeros for fewer than 16 samples', () => {
    const base = new Array(32).fill(0.1);
    expect(computeFingerprint([...base, 0.9])).toEqual(computeFingerprint(base));
    expect(computeFingerprint([0.5, 0.5, 0.5])).toEqual(new Array(48).fill(0));
  });
});

describe('fingerprintScore', () => {
  const a = Array.from({ length: 48 }, (_, i) => (i * 37) % 256);
  it.each([
    ['equal computed fingerprints', a, a, 1 / (1 + Math.exp(-4.8))],
    ['different lengths', a, a.slice(0, 32), 0.5],
    ['two all-zero fingerprints', new Array(48).fill(0), new Array(48).fill(0), 0.5],
    ['two fallback fingerprints, even equal ones', fallbackFingerprint(() => 0.3), fallbackFingerprint(() => 0.3), 0.5],
    ['values no recording gives, which overflow the sums', new Array(48).fill(1e308), new Array(48).fill(1e308), 0],
    ['opposite extremes', new Array(48).fill(0), new Array(48).fill(255), 1 / (1 + Math.exp(-12 * (0 - 0.6)))],
  ])('%s', (_name, x, y, expected) => {
    expect(fingerprintScore(x, y)).toBeCloseTo(expected, 10);
  });

  it('makes fallbacks of 32 integers from 0 to 254', () => {
    expect(fallbackFingerprint(() => 0.9999)).toEqual(new Array(32).fill(254));
  });
});
