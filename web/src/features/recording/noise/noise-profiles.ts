export interface NoiseProfile {
  name: string;
  frequencyMap: readonly number[];
  noiseThreshold: number;
  adaptiveGain: number;
}

export const NOISE_PROFILES: Readonly<Record<'office' | 'home' | 'outdoor' | 'auto', NoiseProfile>> = {
  office: {
    name: 'Office',
    noiseThreshold: 1.5,
    adaptiveGain: 0.8,
    frequencyMap: [0.8, 0.6, 0.4, 0.3, 0.2, 0.2, 0.3, 0.4, 0.6, 0.8, 0.9, 0.7, 0.5, 0.4, 0.3, 0.3, 0.2, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1],
  },
  home: {
    name: 'Home',
    noiseThreshold: 1.8,
    adaptiveGain: 0.7,
    frequencyMap: [0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.5, 0.6, 0.7, 0.8, 0.6, 0.5, 0.4, 0.3, 0.3, 0.4, 0.3, 0.2, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1],
  },
  outdoor: {
    name: 'Outdoor',
    noiseThreshold: 2,
    adaptiveGain: 0.6,
    frequencyMap: [0.9, 0.9, 0.8, 0.7, 0.6, 0.6, 0.7, 0.8, 0.6, 0.5, 0.4, 0.5, 0.6, 0.7, 0.6, 0.5, 0.4, 0.3, 0.3, 0.2, 0.2, 0.2, 0.1, 0.1],
  },
  auto: {
    name: 'Auto',
    noiseThreshold: 1.6,
    adaptiveGain: 0.75,
    frequencyMap: [0.7, 0.6, 0.5, 0.4, 0.4, 0.4, 0.5, 0.6, 0.6, 0.6, 0.5, 0.5, 0.4, 0.4, 0.3, 0.3, 0.2, 0.2, 0.2, 0.1, 0.1, 0.1, 0.1, 0.1],
  },
};

export type ProfileName = keyof typeof NOISE_PROFILES;

// Own entries only: "constructor" or "toString" is no profile.
export const isProfileName = (name: unknown): name is ProfileName => typeof name === 'string' && Object.prototype.hasOwnProperty.call(NOISE_PROFILES, name);

export function profileFor(name: string): NoiseProfile {
  return isProfileName(name) ? NOISE_PROFILES[name] : NOISE_PROFILES.auto;
}
