// Optional clean-up of a recording before it is transcribed: decoded at
// 16 kHz, reduced, and re-encoded as a mono WAV.
import { browserDecodingContext, type DecodingContext, type DecodingContextFactory } from '../../../lib/audio/decoding';
import { isProfileName, NOISE_PROFILES } from './noise-profiles';
import { reduceAggressive, reduceLight, reduceModerate } from './noise-reduction';
import { encodeWav } from '../../../lib/audio/wav';

export interface NoiseReductionSettings {
  enabled: boolean;
  intensity: 'light' | 'moderate' | 'aggressive' | string;
  environmentProfile: 'office' | 'home' | 'outdoor' | 'auto' | string;
  realTimeProcessing: boolean;
  fastMode: boolean;
}

export const DEFAULT_NOISE_REDUCTION_SETTINGS: Readonly<NoiseReductionSettings> = {
  enabled: false,
  intensity: 'moderate',
  environmentProfile: 'auto',
  realTimeProcessing: true,
  fastMode: false,
};
export const NOISE_REDUCTION_STORAGE_KEY = 'noiseReductionSettings';

const SAMPLE_RATE = 16000;

export interface NoiseReducerDeps {
  createContext?: DecodingContextFactory;
  now?: () => number;
  log?: (...args: unknown[]) => void;
  error?: (...args: unknown[]) => void;
}

export function createNoiseReducer(deps: NoiseReducerDeps = {}) {
  const createContext = deps.createContext ?? browserDecodingContext;
  const now = deps.now ?? (() => performance.now());
  const log = deps.log ?? console.log;
  const error = deps.error ?? console.error;
  let context: DecodingContext | undefined;
  let processingTimes: number[] = [];

  function reduce(samples: Float32Array, settings: NoiseReductionSettings): Float32Array {
    switch (settings.intensity) {
      case 'light':
        return reduceLight(samples);
      case 'moderate':
        return reduceModerate(samples, settings.environmentProfile);
      case 'aggressive':
        return reduceAggressive(samples);
      default:
        return samples;
    }
  }

  async function processAudio(recording: Blob, settings: NoiseReductionSettings): Promise<Blob> {
    if (!settings.enabled) return recording;
    if (settings.fastMode) {
      log('🚀 Fast Mode enabled - skipping noise reduction for maximum speed');
      return recording;
    }
    const started = now();
    try {
      log(`🔇 Starting ${settings.intensity} noise reduction...`);
      context ??= createContext(SAMPLE_RATE);
      const decoded = await context.decodeAudioData(await recording.arrayBuffer());
      const reduced = reduce(decoded.getChannelData(0), settings);
      const wav = new Blob([encodeWav(reduced, SAMPLE_RATE)], { type: 'audio/wav' });
      const took = now() - started;
      processingTimes.push(took);
      log(`✅ Noise reduction completed in ${Math.floor(took)}ms`);
      return wav;
    } catch (failure) {
      error('❌ Noise reduction failed:', failure);
      return recording;
    }
  }

  function getPerformanceStats() {
    const total = processingTimes.reduce((sum, t) => sum + t, 0);
    return {
      processedCount: processingTimes.length,
      averageProcessingTime: processingTimes.length ? Math.round(total / processingTimes.length) : 0,
      totalProcessingTime: Math.round(total),
      availableProfiles: Object.keys(NOISE_PROFILES),
    };
  }

  async function dispose(): Promise<void> {
    const open = context;
    context = undefined;
    processingTimes = [];
    await open?.close();
    log('🧹 Noise reduction service disposed');
  }

  return {
    processAudio,
    getPerformanceStats,
    clearStats: () => {
      processingTimes = [];
    },
    dispose,
  };
}

export type NoiseReducer = ReturnType<typeof createNoiseReducer>;

const INTENSITIES: readonly string[] = ['light', 'moderate', 'aggressive'];

// Each stored field of the right kind; any other keeps its default, so a
// stored number or "constructor" never reaches the reducer.
function checkedSettings(stored: Record<string, unknown>): NoiseReductionSettings {
  const settings = { ...DEFAULT_NOISE_REDUCTION_SETTINGS };
  const flag = (key: 'enabled' | 'realTimeProcessing' | 'fastMode') => {
    if (typeof stored[key] === 'boolean') settings[key] = stored[key] as boolean;
  };
  flag('enabled');
  flag('realTimeProcessing');
  flag('fastMode');
  if (typeof stored.intensity === 'string' && INTENSITIES.includes(stored.intensity)) settings.intensity = stored.intensity;
  if (isProfileName(stored.environmentProfile)) settings.environmentProfile = stored.environmentProfile;
  return settings;
}

// The stored setting, or the default when it is absent or unreadable.
export function loadNoiseReductionSettings(
  storage: { getItem(key: string): string | null },
  warn: (...args: unknown[]) => void = console.warn,
): NoiseReductionSettings {
  const saved = storage.getItem(NOISE_REDUCTION_STORAGE_KEY);
  if (saved === null) return { ...DEFAULT_NOISE_REDUCTION_SETTINGS };
  try {
    const parsed: unknown = JSON.parse(saved);
    if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) throw new Error('not an object');
    return checkedSettings(parsed as Record<string, unknown>);
  } catch (failure) {
    warn('Failed to parse saved noise reduction settings:', failure);
    return { ...DEFAULT_NOISE_REDUCTION_SETTINGS };
  }
}

export function saveNoiseReductionSettings(storage: { setItem(key: string, value: string): void }, settings: NoiseReductionSettings): void {
  storage.setItem(NOISE_REDUCTION_STORAGE_KEY, JSON.stringify(settings));
}
