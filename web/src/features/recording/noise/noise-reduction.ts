// The three reductions, as pure functions over decoded samples.
import { profileFor } from './noise-profiles';

export function reduceLight(samples: Float32Array): Float32Array {
  const sorted = Float32Array.from(samples, Math.abs).sort();
  let threshold = sorted.length ? sorted[Math.floor(sorted.length * 0.1)] : 0;
  if (threshold === 0) threshold = 0.01;
  return samples.map((s) => (Math.abs(s) > threshold ? s : s * 0.3));
}

export function reduceModerate(samples: Float32Array, environmentProfile: string): Float32Array {
  const profile = profileFor(environmentProfile);
  const frame = 1024;
  const out = new Float32Array(samples.length);
  for (let start = 0; start < samples.length - frame; start += frame / 2) {
    for (let j = 0; j < frame; j++) {
      const s = samples[start + j];
      const entry = profile.frequencyMap[Math.floor((j / frame) * 24)];
      out[start + j] += Math.abs(s) > entry * profile.noiseThreshold ? s * profile.adaptiveGain : s * 0.2;
    }
  }
  return out;
}

export function reduceAggressive(samples: Float32Array): Float32Array {
  const estimateLength = 512;
  const noisePart = Math.floor(samples.length * 0.1);
  const estimate = new Float32Array(estimateLength);
  for (let start = 0; start < noisePart - estimateLength; start += estimateLength / 2) {
    for (let k = 0; k < estimateLength; k++) estimate[k] = Math.max(estimate[k], Math.abs(samples[start + k]));
  }
  const frame = 2048;
  const out = new Float32Array(samples.length);
  for (let start = 0; start < samples.length - frame; start += frame / 2) {
    for (let k = 0; k < frame; k++) {
      const x = samples[start + k] * 0.5 * (1 - Math.cos((2 * Math.PI * k) / (frame - 1)));
      const e = estimate[Math.floor((k / frame) * estimateLength)];
      const m = Math.abs(x);
      const gain = Math.min(Math.max(m - 2 * e, 0.01 * m) / (m || 0.001), 1);
      out[start + k] += x * gain;
    }
  }
  return smooth(out);
}

function smooth(samples: Float32Array): Float32Array {
  const n = samples.length;
  const out = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    let sum = 0.5 * samples[i];
    let weight = 0.5;
    if (i > 0) {
      sum += 0.25 * samples[i - 1];
      weight += 0.25;
    }
    if (i < n - 1) {
      sum += 0.25 * samples[i + 1];
      weight += 0.25;
    }
    out[i] = sum / weight;
  }
  return out;
}
