// Cheap identities of a recording's bytes: a sampled FNV-1a hash and a
// 16-word fingerprint. Both cost the same for long and short recordings.
import { blobBytes } from '../../../lib/audio/blob-bytes';

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;
const MAX_SAMPLED_BYTES = 8192;

// The hash is kept a signed 32-bit value while it is mixed, and read unsigned
// only at the end: an unsigned value above 2^31 made the engine throw away its
// optimised code for the loop on a recording's first real bytes.
export function audioHash(bytes: Uint8Array, mimeType: string): string {
  let h = FNV_OFFSET | 0;
  const mix = (value: number) => {
    h = Math.imul(h ^ value, FNV_PRIME);
  };
  const count = Math.min(MAX_SAMPLED_BYTES, bytes.length);
  const step = Math.max(1, Math.floor(bytes.length / Math.max(count, 1)));
  for (let i = 0, taken = 0; i < bytes.length && taken < MAX_SAMPLED_BYTES; i += step, taken++) mix(bytes[i]);
  for (const ch of String(bytes.length)) mix(ch.charCodeAt(0));
  const type = mimeType || 'audio/webm';
  for (let i = 0; i < type.length; i++) mix(type.charCodeAt(i));
  return (h >>> 0).toString(16).padStart(8, '0');
}

export function bytesFingerprint(bytes: Uint8Array): number[] {
  const spacing = Math.max(4, Math.floor(bytes.length / 16));
  const words: number[] = [];
  for (let i = 0; i < 16; i++) {
    const offset = i * spacing;
    words.push(offset + 1 < bytes.length ? bytes[offset] | (bytes[offset + 1] << 8) : 0);
  }
  return words;
}

export function recordingBytes(recording: Blob): Promise<Uint8Array> {
  return blobBytes(recording);
}
