// Identifiers, dates and recordings as stored in the page's records.

export function makeId(prefix: string, nowMs: number, counter: number, random: () => number): string {
  return `${prefix}-${nowMs}-${counter}-${random().toString(36).slice(2, 11)}`;
}

export async function recordingToDataUrl(recording: Blob): Promise<string> {
  const bytes = new Uint8Array(await recording.arrayBuffer());
  let binary = '';
  const chunk = 0x8000;
  for (let i = 0; i < bytes.length; i += chunk) binary += String.fromCharCode(...bytes.subarray(i, i + chunk));
  return `data:${recording.type || 'application/octet-stream'};base64,${btoa(binary)}`;
}

// Only recorded audio is accepted as a voice sample from a file.
const AUDIO_DATA_URL = /^data:audio\/[A-Za-z0-9.+-]+(?:;[A-Za-z0-9=.+-]+)*;base64,[A-Za-z0-9+/]*={0,2}$/;
export function isAudioDataUrl(value: unknown): value is string {
  return typeof value === 'string' && AUDIO_DATA_URL.test(value);
}

const ISO_DATE = /^\d{4}-\d{2}-\d{2}(?:T\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+-]\d{2}:?\d{2})?)?$/;
export const isIsoDate = (text: string) => ISO_DATE.test(text) && !Number.isNaN(Date.parse(text));
