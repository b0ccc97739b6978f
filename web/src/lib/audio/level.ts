// The microphone level the views draw: from an analyser's magnitudes to a
// percentage, its bar colour and a hint for the speaker.

// The average of the magnitudes (0-255) as 0-100.
export function levelFromMagnitudes(magnitudes: ArrayLike<number>): number {
  if (magnitudes.length === 0) return 0;
  let sum = 0;
  for (let i = 0; i < magnitudes.length; i++) sum += magnitudes[i];
  return Math.min(100, Math.max(0, sum / magnitudes.length / 2.55));
}

export type LevelColour = 'green' | 'orange' | 'red';

export function levelColour(level: number): LevelColour {
  if (level > 50) return 'green';
  if (level > 20) return 'orange';
  return 'red';
}

export function levelHint(level: number): string {
  if (level < 10) return 'Speak louder or move closer to microphone';
  if (level < 30) return 'Good - speak a bit louder';
  if (level < 70) return 'Perfect level';
  return 'Excellent level';
}
