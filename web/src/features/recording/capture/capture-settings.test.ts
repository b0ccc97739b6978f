import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryStorage } from '../../../lib/storage';
import { speech } from '../../../lib/testing/fake-media';
import { recordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the speech settings', () => {
  it.each([
    ['1.5', 0.1],
    ['abc', 0.1],
    ['', 0.1],
    ['0', 0],
    ['1', 1],
    ['0.3', 0.3],
  ])('takes a stored temperature %j as %s', (stored, expected) => {
    const { whisperClient } = recordingFixture({ storage: createMemoryStorage({ selectedWhisperTemperature: stored }) });
    expect(whisperClient.getTemperature()).toBe(expected);
  });

  it('takes a stored model as it is and keeps the stored language flags of known codes', () => {
    const storage = createMemoryStorage({
      selectedWhisperModel: 'medium',
      whisper_language_preferences: JSON.stringify([
        { code: 'de', enabled: true },
        { code: 'en', enabled: false },
        { code: 'xx', enabled: true },
      ]),
    });
    const { whisperClient } = recordingFixture({ storage });
    expect(whisperClient.getModel()).toBe('medium');
    expect(whisperClient.getEnabledLanguageCodes()).toEqual(['nl', 'de']);
    expect(whisperClient.getAvailableLanguages()).toHaveLength(15);
  });

  it('refuses a temperature outside 0 to 1 and clears the caches on a change', async () => {
    const { whisperClient, bridge, storage } = recordingFixture();
    expect(whisperClient.switchWhisperTemperature(1.2)).toEqual({ success: false, error: 'Temperature must be between 0.0 and 1.0' });
    await whisperClient.transcribeAudio(speech());
    expect(whisperClient.switchWhisperModel('small')).toEqual({ success: true });
    expect(storage.getItem('selectedWhisperModel')).toBe('small');
    await whisperClient.transcribeAudio(speech());
    expect(bridge.argsOf('transcribe_audio_persistent').map((a) => a.modelName)).toEqual(['base', 'small']);
  });
});
