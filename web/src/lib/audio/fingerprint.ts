// A recording's voice fingerprint: loudness, zero-crossing rate and
// amplitude-weighted position for each of 16 equal segments, 0-255 each.

export type AudioFingerprint = number[];

export const SEGMENTS = 16;
export const FINGERPRINT_LENGTH = SEGMENTS * 3;
const FALLBACK_LENGTH = 32;
// The score of a comparison that cannot tell anything.
export const NEUTRAL_SCORE = 0.5;

// What a stored fingerprint may hold: each value is 0-255.
export const isFingerprintValue = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= 255;

const scaled = (value: number) => Math.min(255, Math.floor(value * 1000));

export function computeFingerprint(samples: ArrayLike<number>): AudioFingerprint {
  const length = Math.floor(samples.length / SEGMENTS);
  const values: number[] = [];
  for (let s = 0; s < SEGMENTS; s++) {
    const start = s * length;
    let squares = 0;
    let crossings = 0;
    let weighted = 0;
    let magnitude = 0;
    for (let i = 0; i < length; i++) {
      const x = samples[start + i];
      squares += x * x;
      if (i > 0 && x >= 0 !== samples[start + i - 1] >= 0) crossings++;
      weighted += Math.abs(x) * i;
      magnitude += Math.abs(x);
    }
    // An empty segment (fewer than 16 samples in all) counts as silence.
    if (length === 0) values.push(0, 0, 0);
    else values.push(scaled(Math.sqrt(squares / length)), scaled(crossings / length), scaled(magnitude === 0 ? 0 : weighted / magnitude / length));
  }
  return values;
}

// Stands in for a recording that could not be decoded. Its length differs
// from a computed one, so it never counts as a match.
export function fallbackFingerprint(random: () => number): AudioFingerprint {
  return Array.from({ length: FALLBACK_LENGTH }, () => Math.floor(random() * 255));
}

export function fingerprintScore(a: readonly number[], b: readonly number[]): number {
  // Only two computed fingerprints say anything about each other; two
  // fallbacks must not look alike just because they have the same length.
  if (a.length !== b.length || a.length !== FINGERPRINT_LENGTH) return NEUTRAL_SCORE;
  const n = a.length;
  let squared = 0;
  let dot = 0;
  let normA = 0;
  let normB = 0;
  let absolute = 0;
  for (let i = 0; i < n; i++) {
    const d = a[i] - b[i];
    squared += d * d;
    absolute += Math.abs(d);
    dot += a[i] * b[i];
    normA += a[i] * a[i];
    normB += b[i] * b[i];
  }
  const euclidean = 1 - Math.min(1, squared / (255 * 255 * n));
  const roots = Math.sqrt(normA) * Math.sqrt(normB);
  const cosine = roots === 0 ? 0 : dot / roots;
  const manhattan = 1 - Math.min(1, absolute / (255 * n));
  const p = 0.4 * euclidean + 0.4 * cosine + 0.2 * manhattan;
  const score = 1 / (1 + Math.exp(-12 * (p - 0.6)));
  // Values no recording gives (1e308 overflows the sums) say nothing alike.
  return Number.isNaN(score) ? 0 : Math.min(1, Math.max(0, score));
}
