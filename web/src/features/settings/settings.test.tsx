// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { levelColour, levelFromMagnitudes, levelHint } from '../../lib/audio/level';
import type { Invoke } from '../../lib/bridge';
import { createMemoryStorage } from '../../lib/storage';
import type { SpeechEngine } from '../../lib/speech-engine';
import { fakeSampleMedia } from '../../lib/testing/fake-sample-media';
import type { LanguagePreference } from '../recording';
import { AudioSettingsPanel } from './components/AudioSettingsPanel';
import { MicrophoneTest } from './components/MicrophoneTest';
import { createSettingsService, type SettingsCaptureClient, type SwitchAnswer } from './settings-service';

const LANGUAGES: LanguagePreference[] = [
  { code: 'en', name: 'English', enabled: true },
  { code: 'nl', name: 'Dutch', enabled: false },
  { code: 'de', name: 'German', enabled: false },
];

function captureClient(overrides: Partial<SettingsCaptureClient> = {}) {
  let languages = LANGUAGES.map((l) => ({ ...l }));
  const calls: [string, unknown][] = [];
  const client: SettingsCaptureClient = {
    setMicrophone: (id) => {
      calls.push(['setMicrophone', id]);
    },
    getModel: () => 'base',
    switchWhisperModel: (model): SwitchAnswer => {
      calls.push(['switchWhisperModel', model]);
      return { success: true };
    },
    getTemperature: () => 0.1,
    switchWhisperTemperature: (t): SwitchAnswer => {
      calls.push(['switchWhisperTemperature', t]);
      return { success: true };
    },
    setNoiseReductionSettings: (s) => {
      calls.push(['setNoiseReductionSettings', s]);
    },
    setExtendedRecordingMode: (on) => {
      calls.push(['setExtendedRecordingMode', on]);
    },
    setPreferredLanguages: (list) => {
      languages = list.map((l) => ({ ...l }));
      calls.push(['setPreferredLanguages', list.filter((l) => l.enabled).map((l) => l.code)]);
    },
    resetLanguagePreferences: () => {
      languages = LANGUAGES.map((l) => ({ ...l, enabled: l.code === 'en' }));
      calls.push(['resetLanguagePreferences', null]);
    },
    getAvailableLanguages: () => languages.map((l) => ({ ...l })),
    ...overrides,
  };
  return { client, calls };
}

function settingsFixture(
  options: { client?: Partial<SettingsCaptureClient>; preload?: () => unknown; stored?: Record<string, string>; engine?: SpeechEngine } = {},
) {
  const { client, calls } = captureClient(options.client);
  const storage = createMemoryStorage(options.stored);
  const notices: [string, string][] = [];
  const page = {
    statuses: [] as string[],
    switching: [] as (string | null)[],
    languages: [] as string[][],
    microphone: '',
  };
  const commands: [string, unknown][] = [];
  const invoke = (async (command: string, args: unknown) => {
    commands.push([command, args]);
    if (command === 'preload_whisper_model') return options.preload ? options.preload() : 'Model preloaded';
    if (command === 'set_extended_recording_mode') throw 'back end refused';
    return null;
  }) as unknown as Invoke;
  const settings = createSettingsService({
    client,
    storage,
    invoke,
    log: () => {},
    page: {
      notify: (message, type) => {
        notices.push([message, type]);
      },
      setModelStatus: (s) => {
        page.statuses.push(s);
      },
      setModelSwitching: (m) => {
        page.switching.push(m);
      },
      setLanguages: (list) => {
        page.languages.push(list.filter((l) => l.enabled).map((l) => l.code));
      },
      selectedMicrophone: () => page.microphone,
      speechEngine: () => options.engine ?? 'whisper',
    },
  });
  return { settings, storage, notices, page, calls, commands };
}

describe('the settings handlers', () => {
  it('switch the model, store it and preload it, with the loader up meanwhile', async () => {
    const f = settingsFixture();
    await f.settings.switchModel('small');
    expect(f.calls).toContainEqual(['switchWhisperModel', 'small']);
    expect(f.storage.getItem('selectedWhisperModel')).toBe('small');
    expect(f.commands).toEqual([['preload_whisper_model', { modelName: 'small' }]]);
    expect(f.page.statuses).toEqual(['warming', 'ready']);
    expect(f.page.switching).toEqual(['small', null]);
    expect(f.notices).toEqual([['small model switched and ready for instant transcription!', 'success']]);
    expect(f.settings.store.get().model).toBe('small');
  });

  it('say a model that did not preload will load on first use', async () => {
    const f = settingsFixture({
      preload: () => {
        throw 'worker failed';
      },
    });
    await f.settings.switchModel('tiny');
    expect(f.page.statuses).toEqual(['warming', 'failed']);
    expect(f.notices).toEqual([['tiny model switched (will load on first use)', 'success']]);
  });

  it.each([
    ['with its error', { success: false, error: 'Unknown model' }, 'Unknown model'],
    ['without one', { success: false }, 'Failed to switch model'],
  ])('keep the previous model when the switch fails %s', async (_, answer, shown) => {
    const f = settingsFixture({ client: { switchWhisperModel: () => answer } });
    await f.settings.switchModel('small');
    expect(f.settings.store.get()).toMatchObject({ model: 'base', modelError: shown });
    expect(f.storage.getItem('selectedWhisperModel')).toBeNull();
    expect(f.page.statuses).toEqual(['failed']);
    expect(f.page.switching).toEqual(['small', null]);
    expect(f.notices).toEqual([[shown, 'error']]);
  });

  // The bundled engine runs one model whatever the size: the choice is kept for
  // Whisper, the worker is still asked to load it, and nothing covers the window.
  it.each<[SpeechEngine, (string | null)[], [string, string]]>([
    ['whisper', ['small', null], ['small model switched and ready for instant transcription!', 'success']],
    ['unknown', ['small', null], ['small model switched and ready for instant transcription!', 'success']],
    ['bundled-english', [], ['Model set to small. The bundled engine has one model, so recognition stays the same; the size applies with Whisper.', 'info']],
  ])('switch the model with the %s engine, covering the window only while a model loads', async (engine, switching, notice) => {
    const f = settingsFixture({ engine });
    await f.settings.switchModel('small');
    expect(f.storage.getItem('selectedWhisperModel')).toBe('small');
    expect(f.commands).toEqual([['preload_whisper_model', { modelName: 'small' }]]);
    expect(f.page.statuses).toEqual(['warming', 'ready']);
    expect(f.page.switching).toEqual(switching);
    expect(f.notices).toEqual([notice]);
  });

  it.each<[SpeechEngine, [string, string]]>([
    ['whisper', ['Temperature set to 0.2 (Balanced)', 'success']],
    ['bundled-english', ['Temperature set to 0.2 (Balanced). The bundled engine does not use it; it applies with Whisper.', 'info']],
  ])('say what a temperature does with the %s engine', async (engine, notice) => {
    const f = settingsFixture({ engine });
    await f.settings.changeTemperature(0.2);
    expect(f.calls).toContainEqual(['switchWhisperTemperature', 0.2]);
    expect(f.storage.getItem('selectedWhisperTemperature')).toBe('0.2');
    expect(f.notices).toEqual([notice]);
  });

  it('do nothing for the model already chosen', async () => {
    const f = settingsFixture();
    await f.settings.switchModel('base');
    expect(f.calls).toEqual([]);
    expect(f.page.switching).toEqual([]);
  });

  it('set the temperature and name it, or show the client refusing it', async () => {
    const f = settingsFixture();
    await f.settings.changeTemperature(0.3);
    expect(f.storage.getItem('selectedWhisperTemperature')).toBe('0.3');
    expect(f.notices.at(-1)).toEqual(['Temperature set to 0.3 (Creative)', 'success']);
    await f.settings.changeTemperature(0);
    expect(f.notices.at(-1)).toEqual(['Temperature set to 0 (Most Consistent)', 'success']);
    const refused = settingsFixture({ client: { switchWhisperTemperature: () => ({ success: false }) } });
    await refused.settings.changeTemperature(0.2);
    expect(refused.settings.store.get()).toMatchObject({ temperature: 0.1, temperatureError: 'Failed to change temperature' });
    expect(refused.notices).toEqual([['Failed to change temperature', 'error']]);
  });

  it('hand noise reduction to the client, store it, and announce what changed', () => {
    const f = settingsFixture({ stored: { noiseReductionSettings: 'not json' } });
    const start = f.settings.store.get().noiseReduction;
    expect(start).toEqual({ enabled: false, intensity: 'moderate', environmentProfile: 'auto', realTimeProcessing: true, fastMode: false });
    f.settings.changeNoiseReduction({ ...start, enabled: true });
    f.settings.changeNoiseReduction({ ...start, enabled: true, intensity: 'light' });
    f.settings.changeNoiseReduction({ ...start, enabled: true, intensity: 'light', fastMode: true });
    expect(f.notices).toEqual([
      ['Noise reduction enabled', 'success'],
      ['Noise reduction intensity changed to light', 'success'],
    ]);
    expect(JSON.parse(f.storage.getItem('noiseReductionSettings')!)).toMatchObject({ enabled: true, intensity: 'light', fastMode: true });
    expect(f.calls.filter(([c]) => c === 'setNoiseReductionSettings')).toHaveLength(3);
  });

  it('keep the extended mode in the page and in storage when the back end refuses it', async () => {
    const f = settingsFixture();
    await f.settings.setExtendedMode(true);
    expect(f.calls).toContainEqual(['setExtendedRecordingMode', true]);
    expect(f.commands).toEqual([['set_extended_recording_mode', { enabled: true }]]);
    expect(f.storage.getItem('extendedRecordingMode')).toBe('true');
    expect(f.settings.store.get().extendedMode).toBe(true);
    expect(f.notices).toEqual([['Extended recording mode enabled (up to 2 minutes)', 'success']]);
    await f.settings.setExtendedMode(false);
    expect(f.notices.at(-1)).toEqual(['Extended recording mode disabled (30 seconds max)', 'success']);
  });

  it('apply the chosen microphone only when asked', () => {
    const f = settingsFixture();
    f.page.microphone = 'usb-mic';
    expect(f.calls).toEqual([]);
    f.settings.applyMicrophone();
    f.page.microphone = '';
    f.settings.applyMicrophone();
    expect(f.calls).toEqual([
      ['setMicrophone', 'usb-mic'],
      ['setMicrophone', null],
    ]);
    expect(f.storage.getItem('selectedMicrophone')).toBe('');
    expect(f.notices).toEqual([
      ['Microphone settings updated successfully', 'success'],
      ['Microphone settings updated successfully', 'success'],
    ]);
  });

  it('enable one language only, and reset to English', () => {
    const f = settingsFixture();
    f.settings.chooseLanguage('nl');
    f.settings.resetLanguages();
    expect(f.calls).toEqual([
      ['setPreferredLanguages', ['nl']],
      ['resetLanguagePreferences', null],
    ]);
    expect(f.page.languages).toEqual([['nl'], ['en']]);
    expect(f.notices).toEqual([
      ['Language set to Dutch', 'success'],
      ['Language settings reset to English', 'success'],
    ]);
  });
});

describe('the microphone level', () => {
  it.each([
    [0, 'red', 'Speak louder or move closer to microphone'],
    [9.9, 'red', 'Speak louder or move closer to microphone'],
    [20, 'red', 'Good - speak a bit louder'],
    [21, 'orange', 'Good - speak a bit louder'],
    [30, 'orange', 'Perfect level'],
    [50, 'orange', 'Perfect level'],
    [51, 'green', 'Perfect level'],
    [70, 'green', 'Excellent level'],
  ])('at %s is %s with "%s"', (level, colour, hint) => {
    expect(levelColour(level)).toBe(colour);
    expect(levelHint(level)).toBe(hint);
  });

  it('is the average magnitude over 2.55, within 0-100', () => {
    expect(levelFromMagnitudes(new Uint8Array(128).fill(255))).toBe(100);
    expect(levelFromMagnitudes(new Uint8Array(128).fill(51))).toBeCloseTo(20);
    expect(levelFromMagnitudes(Uint8Array.from({ length: 128 }, (_, i) => (i < 64 ? 102 : 0)))).toBeCloseTo(20);
  });
});

describe('the microphone test', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('records from the chosen device, colours its level, and stops by itself after 5 s', async () => {
    const mic = fakeSampleMedia();
    render(<MicrophoneTest media={mic.sample} deviceId="usb-mic" />);
    await act(async () => {
      fireEvent.click(screen.getByText('🎙️ Start Test Recording'));
    });
    expect(mic.mic.constraints[0]).toEqual({
      audio: {
        echoCancellation: true,
        noiseSuppression: true,
        autoGainControl: true,
        channelCount: 1,
        sampleRate: 16000,
        sampleSize: 16,
        deviceId: { exact: 'usb-mic' },
      },
    });
    expect(mic.mic.recorders[0].options).toEqual({ mimeType: 'audio/webm;codecs=opus', audioBitsPerSecond: 128000 });
    mic.setMagnitude(54);
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    expect(screen.getByText('Audio Level: 21%')).toBeInTheDocument();
    expect(document.querySelector('.level-bar-fill')).toHaveClass('level-orange');
    expect(screen.getByText('Good - speak a bit louder')).toBeInTheDocument();
    mic.setMagnitude(131);
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    expect(screen.getByText('Audio Level: 51%')).toBeInTheDocument();
    expect(document.querySelector('.level-bar-fill')).toHaveClass('level-green');
    expect(screen.getByText('Recording... 0.2s')).toBeDisabled();
    await act(async () => {
      vi.advanceTimersByTime(4700);
    });
    expect(mic.mic.recorders[0].state).toBe('recording');
    await act(async () => {
      vi.advanceTimersByTime(100);
    });
    expect(mic.mic.recorders[0].state).toBe('inactive');
    const done = screen.getByText('✅ Test recording completed! Use the play button below to hear how your voice sounds.');
    // The text points the way the button lies.
    expect(done.compareDocumentPosition(screen.getByText('▶️ Play Test Recording')) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(mic.allReleased()).toBe(true);
  });

  it('falls back to the next supported format and fails when there is none', async () => {
    const mic = fakeSampleMedia({ supported: [] });
    render(<MicrophoneTest media={mic.sample} deviceId="" />);
    await act(async () => {
      fireEvent.click(screen.getByText('🎙️ Start Test Recording'));
    });
    expect(screen.getByText('⚠️ No supported audio codec found')).toBeInTheDocument();
    expect(mic.mic.constraints[0]).not.toHaveProperty('audio.deviceId');
    expect(mic.allReleased()).toBe(true);
  });

  it('shows a microphone that cannot be opened', async () => {
    const mic = fakeSampleMedia({ failOpen: new Error('Permission denied') });
    render(<MicrophoneTest media={mic.sample} deviceId="" />);
    await act(async () => {
      fireEvent.click(screen.getByText('🎙️ Start Test Recording'));
    });
    expect(screen.getByText('⚠️ Permission denied')).toBeInTheDocument();
  });

  it('releases the microphone when the panel goes away mid-test', async () => {
    const mic = fakeSampleMedia();
    const view = render(<MicrophoneTest media={mic.sample} deviceId="" />);
    await act(async () => {
      fireEvent.click(screen.getByText('🎙️ Start Test Recording'));
    });
    view.unmount();
    expect(mic.allReleased()).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('the audio panel', () => {
  const panelProps = (f: ReturnType<typeof settingsFixture>, speechEngine: SpeechEngine) => ({
    settings: f.settings,
    selectedMicrophone: '',
    onSelectMicrophone: () => {},
    modelSwitching: false,
    media: fakeSampleMedia().sample,
    microphones: [],
    noiseStats: () => ({ processedCount: 0, averageProcessingTime: 0, availableProfiles: [] }),
    speechEngine,
  });
  const choices = (label: string) => [...screen.getByLabelText(label).querySelectorAll('option')].map((o) => o.textContent);
  const MODEL_NOTE =
    'ℹ️ The bundled engine has one model: tiny, base and small all use it, so a choice here changes nothing you can hear. The sizes apply with Whisper (faster-whisper installed in the speech runtime).';
  const TEMPERATURE_NOTE =
    'ℹ️ The bundled engine does not use the temperature: every level gives the same text. It applies with Whisper (faster-whisper installed in the speech runtime).';

  it.each<[SpeechEngine, string[], string[], string[], string[]]>([
    [
      'whisper',
      ['tiny - Fast & Quick', 'base - Balanced (Recommended)', 'small - Accurate & Thorough'],
      ['0.0 - Most Consistent (Deterministic)', '0.1 - Recommended (Current Default)', '0.2 - Balanced (Good for Accents)', '0.3 - Creative (Experimental)'],
      ['✅ Recommended: The best balance of accuracy and consistency.'],
      [MODEL_NOTE, TEMPERATURE_NOTE],
    ],
    [
      'bundled-english',
      ['tiny - with Whisper: Fast & Quick', 'base - with Whisper: Balanced (Recommended)', 'small - with Whisper: Accurate & Thorough'],
      [
        '0.0 - with Whisper: Most Consistent (Deterministic)',
        '0.1 - with Whisper: Recommended (Current Default)',
        '0.2 - with Whisper: Balanced (Good for Accents)',
        '0.3 - with Whisper: Creative (Experimental)',
      ],
      [MODEL_NOTE, TEMPERATURE_NOTE],
      ['✅ Recommended: The best balance of accuracy and consistency.'],
    ],
  ])('offers the models and temperatures as the %s engine has them', (engine, models, temperatures, shown, absent) => {
    render(<AudioSettingsPanel {...panelProps(settingsFixture({ engine }), engine)} />);
    expect(choices('Choose model:')).toEqual(models);
    expect(choices('Temperature level:')).toEqual(temperatures);
    const help = [...document.querySelectorAll('.help-text')].map((p) => p.textContent);
    for (const text of shown) expect(help).toContain(text);
    for (const text of absent) expect(help).not.toContain(text);
  });

  it.each([
    [1, '1 recording'],
    [3, '3 recordings'],
  ])('lists the microphones and marks the default, and shows noise statistics when enabled (%i processed)', (processedCount, processed) => {
    const f = settingsFixture();
    const onSelect = vi.fn();
    const props = {
      settings: f.settings,
      selectedMicrophone: '',
      onSelectMicrophone: onSelect,
      modelSwitching: false,
      media: fakeSampleMedia().sample,
      microphones: [
        { deviceId: 'default', label: 'Built-in', isDefault: true },
        { deviceId: 'usb', label: 'Microphone (usb...)', isDefault: false },
      ],
      noiseStats: () => ({ processedCount, averageProcessingTime: 42, availableProfiles: ['office', 'home', 'outdoor'] }),
    };
    render(<AudioSettingsPanel {...props} />);
    expect(
      screen
        .getAllByRole('option')
        .slice(0, 3)
        .map((o) => o.textContent),
    ).toEqual(['Default System Microphone', 'Built-in (System Default)', 'Microphone (usb...)']);
    fireEvent.change(screen.getByLabelText('Select Microphone:'), { target: { value: 'usb' } });
    expect(onSelect).toHaveBeenCalledWith('usb');
    expect(screen.queryByText('Performance Statistics')).toBeNull();
    act(() => {
      fireEvent.click(screen.getByLabelText('Enable noise reduction'));
    });
    expect(screen.getByText('Performance Statistics')).toBeInTheDocument();
    expect(screen.getByText(processed)).toBeInTheDocument();
    expect(screen.getByText('42ms')).toBeInTheDocument();
    expect(screen.getByText('3 available')).toBeInTheDocument();
  });
});
