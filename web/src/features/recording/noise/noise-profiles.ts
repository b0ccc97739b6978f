export interface NoiseProfile {
  name: string;
  frequencyMap: readonly number[];
  noiseThreshold: number;
  adaptiveGain: number;
}

export const NOISE_PROFILES: Readonly<Record<'office' | 'home' | 'outdoor' | 'auto', NoiseProfile>> = {
  office: {
    name: 'Office', noiseThreshold: 1.5, adaptiveGain: 0.8,
    frequencyMap: [.8, .6, .4, .3, .2, .2, .3, .4, .6, .8, .9, .7, .5, .4, .3, .3, .2, .2, .1, .1, .1, .1, .1, .1],
  },
  home: {
    name: 'Home', noiseThreshold: 1.8, adaptiveGain: 0.7,
    frequencyMap: [.9, .8, .7, .6, .5, .4, .5, .6, .7, .8, .6, .5, .4, .3, .3, .4, .3, .2, .2, .1, .1, .1, .1, .1],
  },
  outdoor: {
    name: 'Outdoor', noiseThreshold: 2, adaptiveGain: 0.6,
    frequencyMap: [.9, .9, .8, .7, .6, .6, .7, .8, .6, .5, .4, .5, .6, .7, .6, .5, .4, .3, .3, .2, .2, .2, .1, .1],
  },
  auto: {
    name: 'Auto', noiseThreshold: 1.6, adaptiveGain: 0.75,
    frequencyMap: [.7, .6, .5, .4, .4, .4, .5, .6, .6, .6, .5, .5, .4, .4, .3, .3, .2, .2, .2, .1, .1, .1, .1, .1],
  },
};

export type ProfileName = keyof typeof NOISE_PROFILES;

// Own entries only: "constructor" or "toString" is no profile.
export const isProfileName = (name: unknown): name is ProfileName =>
  typeof name === 'string' && Object.prototype.hasOwnProperty.call(NOISE_PROFILES, name);

export function profileFor(name: string): NoiseProfile {
  return isProfileName(name) ? NOISE_PROFILES[name] : NOISE_PROFILES.auto;
}
