import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { domError } from '../../lib/testing/fake-media';
import { pageFixture, type PageFixture } from '../testing/page-fixture';
import { createPageState } from '../page-state';
import { CONNECTION_ATTEMPTS, NOT_CONNECTED_NOTICE } from './listener-setup';
import { createHotkeyPaths } from './hotkey-paths';
import type { WiringContext } from './context';

const EVENTS = [
  'start-recording',
  'stop-and-paste',
  'activate-aggressive-polling',
  'emergency-transcription-needed',
  'timeout-completion',
  'navigate-to-settings',
  'single-instance-notification',
  'monitor-change',
  'restart-notification',
  'emergency-transcription-trigger',
];

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

async function started(stored: Record<string, string> = {}, prepare: (f: PageFixture) => void = () => {}) {
  const f = pageFixture(stored);
  prepare(f);
  f.page.start();
  await vi.advanceTimersByTimeAsync(1000);
  return f;
}

// Press, speak, release, as the back end reports them.
async function dictation(f: PageFixture, spokenMs = 1500) {
  f.bridge.emit('start-recording');
  await vi.advanceTimersByTimeAsync(spokenMs);
  f.bridge.emit('stop-and-paste');
  await vi.advanceTimersByTimeAsync(0);
}

const withoutBackground = (names: string[]) =>
  names.filter((n) => !['is_hotkey_registered', 'store_recording_audio_data', 'clear_clipboard_on_recording_start'].includes(n));

describe('the page set-up', () => {
  it('tests the connection, cleans up, resets and subscribes to the ten events once', async () => {
    const f = await started();
    const names = f.bridge.names();
    expect(names.indexOf('is_recording')).toBeLessThan(names.indexOf('cleanup_popups'));
    expect(names.indexOf('cleanup_popups')).toBeLessThan(names.indexOf('reset_global_state'));
    expect(EVENTS.map(f.bridge.listenerCount)).toEqual(EVENTS.map(() => 1));
    expect(f.globals.dorvaLintUnlisteners).toHaveLength(10);
    expect(f.globals.eventSystemHealthy).toBe(true);
    // A second start in this page, and a direct set-up, leave one subscription each.
    f.page.wiring.start();
    await f.globals.setupEventListeners!();
    expect(EVENTS.map(f.bridge.listenerCount)).toEqual(EVENTS.map(() => 1));
  });

  it('a second page set-up while the first stands only logs', async () => {
    const f = await started();
    f.globals.dorvaLintInitialized = true;
    const second = pageFixture();
    Object.assign(second.globals, f.globals);
    second.page.wiring.start();
    expect(second.saw('⚠️ Dorvalint already initialized, skipping duplicate initialization')).toBe(true);
    expect(second.bridge.count('is_recording')).toBe(0);
  });

  it('retries the connection test about a second apart, then shows an error and subscribes to nothing', async () => {
    const f = await started({}, (fx) => fx.bridge.fail('is_recording', 'The back-end bridge is not available in this window'));
    await vi.advanceTimersByTimeAsync(CONNECTION_ATTEMPTS * 1000);
    expect(f.bridge.count('is_recording')).toBe(CONNECTION_ATTEMPTS);
    expect(f.bridge.count('cleanup_popups')).toBe(0);
    expect(f.bridge.count('reset_global_state')).toBe(0);
    expect(EVENTS.map(f.bridge.listenerCount)).toEqual(EVENTS.map(() => 0));
    expect(f.notice()).toEqual({ message: NOT_CONNECTED_NOTICE, type: 'error' });
    // The back end's script calls still reach the page.
    expect(typeof f.globals.handleDirectTranscriptionTrigger).toBe('function');
  });

  it('waits for a bridge that comes up late', async () => {
    let attempts = 0;
    const f = await started({}, (fx) =>
      fx.bridge.answer('is_recording', () => {
        attempts++;
        if (attempts < 3) throw 'The back-end bridge is not available in this window';
        return false;
      }),
    );
    await vi.advanceTimersByTimeAsync(3000);
    expect(EVENTS.map(f.bridge.listenerCount)).toEqual(EVENTS.map(() => 1));
    expect(f.notice()?.type).not.toBe('error');
  });

  it('counts a connection test the bridge never answers as failed', async () => {
    const f = await started({}, (fx) => fx.bridge.answer('is_recording', () => new Promise(() => {})));
    await vi.advanceTimersByTimeAsync(CONNECTION_ATTEMPTS * 4000);
    expect(f.notice()).toEqual({ message: NOT_CONNECTED_NOTICE, type: 'error' });
    expect(f.bridge.listenerCount('start-recording')).toBe(0);
  });

  it('keeps the subscriptions made before one that failed, and stores none of them', async () => {
    const f = await started({}, (fx) => fx.bridge.failListening((event) => event === 'timeout-completion'));
    expect(f.bridge.listenerCount('start-recording')).toBe(1);
    expect(f.bridge.listenerCount('navigate-to-settings')).toBe(0);
    expect(f.globals.dorvaLintUnlisteners).toBeUndefined();
  });

  it('recovers its listeners on request', async () => {
    const f = await started();
    const recovering = f.globals.recoverEventListeners!();
    await vi.advanceTimersByTimeAsync(200);
    await recovering;
    expect(EVENTS.map(f.bridge.listenerCount)).toEqual(EVENTS.map(() => 1));
    expect(f.notice()).toEqual({ message: 'Event system recovered', type: 'info' });
  });

  it('undoes itself at tear-down', async () => {
    const f = await started();
    f.page.stop();
    expect(EVENTS.map(f.bridge.listenerCount)).toEqual(EVENTS.map(() => 0));
    expect(f.globals.handleDirectTranscriptionTrigger).toBeUndefined();
    expect(f.globals.dorvaLintInitialized).toBe(false);
    expect(f.media.openStreams()).toHaveLength(0);
  });
});

describe('one dictation through the events', () => {
  it('records between press and release, hides the popup, pastes, closes the operation and shows the result', async () => {
    const f = await started();
    f.bridge.clear();
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.state()).toMatchObject({ recording: true, popupShown: true });
    await vi.advanceTimersByTimeAsync(1500);
    f.bridge.emit('stop-and-paste');
    await vi.advanceTimersByTimeAsync(0);
    expect(withoutBackground(f.bridge.names())).toEqual([
      'hide_recording_popup_v2_debug',
      'transcribe_audio_persistent',
      'hide_recording_popup_v2_debug',
      'copy_to_clipboard_and_paste',
      'complete_transcription_operation',
    ]);
    expect(f.pasted()).toEqual(['Hello there.']);
    expect(f.state()).toMatchObject({
      recording: false,
      processing: false,
      popupShown: false,
      lastTranscription: 'Hello there.',
      notice: { message: 'Text transcribed successfully', type: 'success' },
    });
  });

  it('waits at the release for a recorder still starting, then stops it as any release: nothing records on, the operation closes', async () => {
    const f = await started();
    const { whisperClient, orchestrator } = f.page.services;
    // The microphone went away and is slow to come back: the press's recorder waits for it.
    f.media.streams.forEach((s) => s.end());
    const open = f.media.holdStreams();
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(1500);
    expect(whisperClient.recorderState().phase).toBe('starting');
    f.bridge.emit('stop-and-paste');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.state().processing).toBe(true);
    open();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.media.recorders.filter((r) => r.state !== 'inactive')).toEqual([]);
    expect([whisperClient.recorderState().phase, orchestrator.isOperationOpen()]).toEqual(['idle', false]);
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
    // What the recorder took before the stop is handled as any recording.
    expect(f.pasted()).toEqual(['Hello there.']);
    expect(f.state()).toMatchObject({ recording: false, processing: false, popupShown: false });
    await vi.advanceTimersByTimeAsync(31000);
    expect(f.saw('⏱️ Safety timeout reached')).toBe(false);
    f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: 'the next words' }));
    await dictation(f);
    expect(f.pasted()).toEqual(['Hello there.', 'The next words.']);
  });

  it('takes a direct trigger during its own stop-and-paste and the emergency events after it without a second paste', async () => {
    const f = await started();
    let answer!: (text: string) => void;
    f.bridge.answer(
      'transcribe_audio_persistent',
      () =>
        new Promise((r) => {
          answer = r;
        }),
    );
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(1500);
    f.bridge.emit('stop-and-paste');
    await vi.advanceTimersByTimeAsync(0);
    await f.globals.handleDirectTranscriptionTrigger!();
    answer(JSON.stringify({ text: 'once only' }));
    await vi.advanceTimersByTimeAsync(600);
    f.bridge.emit('emergency-transcription-trigger');
    f.bridge.emit('emergency-transcription-needed');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.pasted()).toEqual(['Once only.']);
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
    expect(f.state().processing).toBe(false);
  });

  const PASTED_LINE = '✅ Hotkey recording stopped and pasted';
  const HELD = 'Ctrl and Alt were still held after 15 s; the text is on the clipboard';
  it.each<[string, (f: PageFixture) => Promise<void> | void, string]>([
    ['nothing heard', (f) => f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: '' })), 'No speech was recognised'],
    [
      'a broken speech runtime',
      (f) => {
        f.bridge.fail('transcribe_audio_persistent', 'Failed to start persistent service: the interpreter exited');
        f.bridge.fail('transcribe_audio_direct', 'One-shot transcription failed: the interpreter exited');
      },
      'Transcription failed: One-shot transcription failed: the interpreter exited',
    ],
    [
      // The back end's one-shot run names the failure itself: said once.
      'a speech runtime without its Python module',
      (f) => {
        f.bridge.fail('transcribe_audio_persistent', 'Failed to start persistent service: the interpreter exited');
        f.bridge.fail('transcribe_audio_direct', "Transcription failed: ModuleNotFoundError: No module named 'faster_whisper'\n");
      },
      "Transcription failed: ModuleNotFoundError: No module named 'faster_whisper'",
    ],
    [
      'a full disk',
      (f) => {
        f.bridge.fail('transcribe_audio_persistent', 'Failed to write audio file: No space left on device');
        f.bridge.fail('transcribe_audio_direct', 'Failed to write audio file: No space left on device');
      },
      'Transcription failed: Failed to write audio file: No space left on device',
    ],
    ['keys held past the wait', (f) => f.bridge.fail('copy_to_clipboard_and_paste', HELD), `Nothing was pasted: ${HELD}`],
    [
      // The paste's own answer may name the failure itself too: said once.
      'a clipboard another program took over',
      (f) => f.bridge.fail('copy_to_clipboard_and_paste', 'Nothing was pasted: another program took over the clipboard'),
      'Nothing was pasted: another program took over the clipboard',
    ],
    [
      'a paste the back end refused as too soon after the last',
      async (f) => {
        await dictation(f);
        await vi.advanceTimersByTimeAsync(150); // past the events' own guard
        f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: 'second words' }));
        f.bridge.fail('copy_to_clipboard_and_paste', 'Paste operation debounced: the last paste was 150ms ago');
      },
      'Nothing was pasted: the last paste was 150ms ago',
    ],
    [
      'the same text again within 2000 ms',
      async (f) => {
        await dictation(f);
        await vi.advanceTimersByTimeAsync(1000);
      },
      'Nothing was pasted: the same text was pasted',
    ],
  ])('%s ends in a notice that says so, and no log line claims a paste', async (_name, prepare, message) => {
    const f = await started();
    await prepare(f);
    const pastedLines = f.lines.filter((l) => l === PASTED_LINE).length;
    await dictation(f, 200);
    await vi.advanceTimersByTimeAsync(2000);
    expect(f.notice()?.message, f.lines.filter((l) => /⚠️|❌/.test(l)).join('\n')).toMatch(new RegExp(`^${message}`));
    expect(f.notice()?.type).toBe('error');
    expect(f.lines.filter((l) => l === PASTED_LINE).length).toBe(pastedLines);
    expect(f.bridge.count('complete_transcription_operation')).toBeGreaterThanOrEqual(1);
    // The same words go to the back end once, for a main window that is hidden.
    expect(f.bridge.argsOf('notify_dictation_end')).toEqual([{ message: f.notice()?.message }]);
  });

  it('a dictation ended by the safety stop says so at the stop and once the text is pasted', async () => {
    const f = await started();
    f.bridge.answer('recording_timeout_occurred', () => 'Timeout processed; the hotkey is still held');
    let transcribed!: () => void;
    f.bridge.answer(
      'transcribe_audio_persistent',
      () =>
        new Promise((r) => {
          transcribed = () => r(JSON.stringify({ text: 'hello there' }));
        }),
    );
    let paste!: () => void;
    f.bridge.answer(
      'copy_to_clipboard_and_paste',
      () =>
        new Promise<void>((r) => {
          paste = r;
        }),
    );
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(30000);
    expect(f.notice()).toEqual({
      message:
        'Recording stopped at the 30 s limit: release the keys to paste the first 30 s. ' +
        'Turn on Extended Recording Mode in Settings to record up to 2 minutes.',
      type: 'info',
    });
    f.bridge.emit('stop-and-paste');
    transcribed();
    await vi.advanceTimersByTimeAsync(5000);
    expect(f.pasted()).toEqual(['Hello there.']);
    expect(f.saw('✅ Hotkey recording stopped and pasted')).toBe(false);
    paste();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.notice()).toEqual({
      message:
        'Recording stopped at the 30 s limit: the text of the first 30 s was pasted. ' +
        'Turn on Extended Recording Mode in Settings to record up to 2 minutes.',
      type: 'info',
    });
    // Once, at the end: the words after the limit were not recorded.
    expect(f.bridge.argsOf('notify_dictation_end')).toEqual([{ message: f.notice()?.message }]);
  });

  it('shows a voice command reply as the last transcription and pastes nothing', async () => {
    const f = await started();
    f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: 'list triggers' }));
    await dictation(f);
    expect(f.pasted()).toEqual([]);
    expect(f.state().lastTranscription).toBe('Active triggers: email, address, phone, signature');
    expect(f.notice()).toEqual({ message: 'Text transcribed successfully', type: 'success' });
    expect(f.bridge.count('notify_dictation_end')).toBe(0);
  });

  it('five dictations in a row each paste once', async () => {
    const f = await started();
    for (let i = 1; i <= 5; i++) {
      f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: `dictation number ${i}` }));
      await dictation(f);
      await vi.advanceTimersByTimeAsync(1200);
    }
    expect(f.pasted()).toEqual([1, 2, 3, 4, 5].map((i) => `Dictation number ${i}.`));
    expect(f.bridge.count('complete_transcription_operation')).toBe(5);
    expect(f.bridge.count('notify_dictation_end')).toBe(0);
  });
});

describe('the event guards', () => {
  it('drop a start 60 ms after an emergency event, and a start 400 ms after an accepted one', async () => {
    const f = await started();
    f.bridge.emit('emergency-transcription-needed');
    await vi.advanceTimersByTimeAsync(60);
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.saw('🎤 Debounced start-recording event')).toBe(true);
    expect(f.state().recording).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(400);
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.saw('🛑 DEBOUNCE: Ignoring duplicate start recording call within 500ms')).toBe(true);
    expect(f.lines.filter((l) => l.startsWith('🎬 Starting hotkey recording'))).toHaveLength(1);
    // A dropped duplicate is not the back end's press: its operation stays open.
    expect(f.bridge.count('complete_transcription_operation')).toBe(0);
    expect(f.state().recording).toBe(true);
  });

  it('drop a release that comes within 100 ms of the press', async () => {
    const f = await started();
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(50);
    f.bridge.emit('stop-and-paste');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.saw('🛑 Debounced stop-and-paste event')).toBe(true);
    expect(f.state().recording).toBe(true);
  });
});

describe('a press the page cannot record for', () => {
  it('closes the back end operation and hides the popups, and the next press records', async () => {
    const f = await started();
    f.media.failure = domError('NotFoundError', 'Requested device not found');
    // The microphone is unplugged: every open stream ends and none can be opened.
    f.media.streams.forEach((s) => s.end());
    f.bridge.clear();
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
    expect(f.bridge.count('hide_recording_popup_v2_debug')).toBeGreaterThan(0);
    expect(f.state()).toMatchObject({ notice: { message: 'Failed to start recording', type: 'error' }, popupShown: false });
    f.media.failure = undefined;
    await vi.advanceTimersByTimeAsync(1000);
    await dictation(f);
    expect(f.pasted()).toEqual(['Hello there.']);
  });

  it('closes the operation of a press refused because the Record tab is recording', async () => {
    const f = await started();
    void f.page.services.whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(0);
    f.bridge.clear();
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(0);
    expect(f.bridge.names()).toEqual(['complete_transcription_operation', 'hide_recording_popup_v2_debug']);
    expect(f.notice()?.type).not.toBe('error');
  });
});

describe('the back end calls', () => {
  it.each([
    [{ success: true, text: '' }, 'Backend transcription completed', 'success'],
    [{ success: true, text: 'it\'s "quoted"\nand \\ more' }, 'Backend transcription completed: "it\'s "quoted"\nand \\ more"', 'success'],
    [{ success: false, text: 'x' }, 'Backend transcription completed', 'success'],
    [undefined, 'Backend transcription completed with errors', 'error'],
  ])('a completion notice %j shows %j', async (notice, message, type) => {
    const f = await started();
    f.page.pageState.store.set({ recording: true, processing: true, popupShown: true });
    await f.globals.handleBackendTranscriptionComplete!(notice as never);
    expect(f.notice()).toEqual({ message, type });
    expect(f.state()).toMatchObject({ recording: false, processing: false });
  });
});

describe('the other events', () => {
  it.each([
    [
      { previous_count: 2, current_count: 1, change_type: 'disconnected', needs_restart: true, restart_reason: 'fewer' },
      'Monitor transition detected - restart notification coming...',
    ],
    [{ previous_count: 2, current_count: 1, change_type: 'disconnected', needs_restart: false }, 'Monitor disconnected (2 → 1 displays)'],
    [{ previous_count: 1, current_count: 2, change_type: 'connected' }, 'Monitor connected (1 → 2 displays)'],
  ])('a monitor change %j shows %j', async (payload, message) => {
    const f = await started();
    const polled = vi.fn();
    f.globals.triggerAggressivePolling = polled;
    f.bridge.emit('monitor-change', payload);
    expect(f.notice()).toEqual({ message, type: 'info' });
    expect(polled).toHaveBeenCalledOnce();
  });

  it.each([
    [true, ['trigger_app_restart']],
    [false, ['dismiss_restart_notification']],
  ])('a restart notice answered %s sends %j', async (answer, sent) => {
    const f = await started();
    f.bridge.answer('plugin:dialog|confirm', () => answer);
    f.bridge.clear();
    f.bridge.emit('restart-notification', { show_countdown: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(f.bridge.names().filter((n) => n !== 'is_hotkey_registered')).toEqual(['plugin:dialog|confirm', ...sent]);
    expect(f.bridge.argsOf('plugin:dialog|confirm')[0].message).toBe(
      'Dorvalint Restart Required\n\nDorvalint needs to restart to prevent issues.\n\nRestart now? (Click OK to restart, Cancel to continue)',
    );
  });

  it('keeps taking hotkey events while the restart question is open', async () => {
    const f = await started();
    f.bridge.answer('plugin:dialog|confirm', () => new Promise(() => {}));
    f.bridge.emit('restart-notification', { title: 'Restart', message: 'Please' });
    await dictation(f);
    expect(f.pasted()).toEqual(['Hello there.']);
  });

  it('shows the fixed notices, the settings tab and resets after a safety-stop completion', async () => {
    const f = await started();
    f.bridge.emit('single-instance-notification', 'whatever it says');
    expect(f.notice()).toEqual({ message: 'Dorvalint is already running!', type: 'info' });
    f.bridge.emit('navigate-to-settings');
    expect(f.state().tab).toBe('settings');
    f.page.pageState.store.set({ recording: true, processing: true, popupShown: true });
    f.bridge.emit('timeout-completion', { finalText: 'x' });
    expect(f.state()).toMatchObject({ recording: false, processing: false, popupShown: false });
  });
});

describe('the start-up steps', () => {
  it.each([
    [
      'two stored languages keep the first',
      {
        language_cleanup_version: 'v2',
        whisper_language_preferences: JSON.stringify([
          { code: 'en', enabled: true },
          { code: 'nl', enabled: true },
        ]),
      },
      ['en'],
    ],
    [
      'none enabled gives English',
      {
        language_cleanup_version: 'v2',
        whisper_language_preferences: JSON.stringify([
          { code: 'en', enabled: false },
          { code: 'nl', enabled: false },
        ]),
      },
      ['en'],
    ],
    [
      'a later load leaves one language alone',
      {
        language_cleanup_version: 'v2',
        whisper_language_preferences: JSON.stringify([
          { code: 'en', enabled: false },
          { code: 'nl', enabled: false },
          { code: 'de', enabled: true },
        ]),
      },
      ['de'],
    ],
    [
      'an old clean-up version resets to English',
      {
        language_cleanup_version: 'v1',
        whisper_language_preferences: JSON.stringify([
          { code: 'en', enabled: false },
          { code: 'nl', enabled: false },
          { code: 'de', enabled: true },
        ]),
      },
      ['en'],
    ],
  ])('%s', async (_name, stored, enabled) => {
    const f = await started(stored);
    const saved = JSON.parse(f.storage.getItem('whisper_language_preferences')!) as { code: string; enabled: boolean }[];
    expect(saved.filter((l) => l.enabled).map((l) => l.code)).toEqual(enabled);
    expect(
      f
        .state()
        .languages.filter((l) => l.enabled)
        .map((l) => l.code),
    ).toEqual(enabled);
    expect(f.storage.getItem('language_cleanup_version')).toBe('v2');
  });

  it('sends the stored extended mode and preloads the stored model', async () => {
    const f = await started({ extendedRecordingMode: 'true', selectedWhisperModel: 'small' });
    expect(f.bridge.argsOf('set_extended_recording_mode')).toEqual([{ enabled: true }]);
    expect(f.bridge.argsOf('preload_whisper_model')).toEqual([{ modelName: 'small' }]);
    expect(f.state().modelStatus).toBe('ready');
    expect(f.page.services.whisperClient.isExtendedRecordingMode()).toBe(true);
  });

  it('says the model loads later when the preload fails', async () => {
    const f = await started({}, (fx) => fx.bridge.fail('preload_whisper_model', 'no runtime'));
    expect(f.state().modelStatus).toBe('failed');
    expect(f.saw('Model will load on first use (may be slower)') || f.notice()?.message === 'Model will load on first use (may be slower)').toBe(true);
  });

  it('lists the microphones, records from a stored one that is there, and warms again when devices change', async () => {
    const f = await started({ selectedMicrophone: 'usb-1' });
    expect(f.state().microphones).toEqual([
      { deviceId: 'default', label: 'Default', isDefault: true },
      { deviceId: 'usb-1', label: 'USB Microphone', isDefault: false },
    ]);
    expect(f.page.services.whisperClient.getMicrophone()).toBe('usb-1');
    // The window's look at the pool says when its streams are open again.
    const pool = () => f.globals.dorvaLintMicrophonePool!();
    await vi.advanceTimersByTimeAsync(1000);
    expect(pool()).toMatchObject({ poolSize: 2, targetSize: 2, preWarmed: true });
    const open = f.media.holdStreams();
    f.media.changeDevices([{ deviceId: 'abcdefgh', kind: 'audioinput', label: '' }]);
    await vi.advanceTimersByTimeAsync(0);
    expect(pool()).toMatchObject({ poolSize: 0, preWarmed: false });
    open();
    await vi.advanceTimersByTimeAsync(0);
    expect(pool()).toMatchObject({ poolSize: 2, preWarmed: true });
    expect(f.state().microphones).toEqual([{ deviceId: 'abcdefgh', label: 'Microphone (abcde...)', isDefault: false }]);
    expect(f.saw('🔄 Media devices changed, updating microphone list')).toBe(true);
    f.page.wiring.teardown();
    expect(f.globals.dorvaLintMicrophonePool).toBeUndefined();
  });

  // The web engine gives each device a new id on every page load.
  const loadOne = [
    { deviceId: 'default', kind: 'audioinput', label: 'Default' },
    { deviceId: 'a1f0', kind: 'audioinput', label: 'USB Microphone' },
    { deviceId: 'b2e9', kind: 'audioinput', label: 'Desk Microphone' },
  ];
  const loadTwo = [
    { deviceId: 'default', kind: 'audioinput', label: 'Default' },
    { deviceId: '77c3', kind: 'audioinput', label: 'Desk Microphone' },
    { deviceId: '9d4b', kind: 'audioinput', label: 'USB Microphone' },
  ];
  const exact = (f: PageFixture) => (f.media.constraints.at(-1) as { audio: { deviceId?: { exact: string } } }).audio.deviceId?.exact;

  it('keeps the applied microphone across a reload that gives it a new id, and records from it', async () => {
    const first = await started({}, (fx) => fx.media.changeDevices(loadOne));
    first.page.pageState.store.set({ selectedMicrophone: 'b2e9' });
    first.page.views.settings.applyMicrophone();
    const stored = {
      selectedMicrophone: first.storage.getItem('selectedMicrophone')!,
      selectedMicrophoneLabel: first.storage.getItem('selectedMicrophoneLabel')!,
    };
    expect(stored).toEqual({ selectedMicrophone: 'b2e9', selectedMicrophoneLabel: 'Desk Microphone' });
    first.page.stop();

    const reloaded = await started(stored, (fx) => fx.media.changeDevices(loadTwo));
    expect(reloaded.page.services.whisperClient.getMicrophone()).toBe('77c3');
    expect(reloaded.state()).toMatchObject({ selectedMicrophone: '77c3', missingMicrophone: '' });
    expect(reloaded.storage.getItem('selectedMicrophone')).toBe('77c3');
    expect(reloaded.storage.getItem('selectedMicrophoneLabel')).toBe('Desk Microphone');
    await vi.advanceTimersByTimeAsync(2000);
    expect(exact(reloaded)).toBe('77c3');
  });

  it('says the applied microphone is absent, records from the default meanwhile, and takes it back when it returns', async () => {
    const stored = { selectedMicrophone: 'b2e9', selectedMicrophoneLabel: 'Desk Microphone' };
    const f = await started(stored, (fx) => fx.media.changeDevices(loadOne.slice(0, 2)));
    expect(f.state().missingMicrophone).toBe('Desk Microphone');
    expect(f.page.services.whisperClient.getMicrophone()).toBeNull();
    // The stored choice stays: the device may come back.
    expect(f.storage.getItem('selectedMicrophone')).toBe('b2e9');
    f.media.changeDevices(loadTwo);
    await vi.advanceTimersByTimeAsync(0);
    expect(f.state().missingMicrophone).toBe('');
    expect(f.page.services.whisperClient.getMicrophone()).toBe('77c3');
    f.media.changeDevices(loadOne.slice(0, 2));
    await vi.advanceTimersByTimeAsync(0);
    expect(f.state().missingMicrophone).toBe('Desk Microphone');
    expect(f.page.services.whisperClient.getMicrophone()).toBeNull();
  });

  it('checks a popup left standing only when nothing is recording or processing', async () => {
    const f = await started();
    f.bridge.emit('start-recording');
    await vi.advanceTimersByTimeAsync(10000);
    expect(f.bridge.count('check_recording_state')).toBe(0);
    f.page.pageState.store.set({ recording: false, processing: false, popupShown: true });
    f.bridge.clear();
    await vi.advanceTimersByTimeAsync(10000);
    expect(f.bridge.names().filter((n) => n !== 'is_hotkey_registered')).toEqual(['check_recording_state', 'cleanup_popups']);
    expect(f.state().popupShown).toBe(false);
  });
});

describe('the result handler', () => {
  it('has the page hold the result before its paste, and tells the views only after the paste command has gone out', async () => {
    const f = await started();
    const seen: string[] = [];
    f.page.pageState.store.subscribe(() => {
      if (f.state().lastTranscription) seen.push(`views told: ${f.state().notice?.message}`);
    });
    // The back end's answers take a round trip, as they do between processes.
    f.bridge.answer('hide_recording_popup_v2_debug', () => new Promise((answered) => setTimeout(() => answered(null), 1)));
    f.bridge.answer('copy_to_clipboard_and_paste', () => {
      seen.push(`paste, the page holding "${f.state().lastTranscription}", ${f.state().notice?.message}`);
      return null;
    });
    await dictation(f);
    await vi.waitFor(() => expect(f.page.services.orchestrator.isOperationOpen()).toBe(false));
    expect(seen[0]).toBe(`paste, the page holding "${f.pasted()[0]}", Text transcribed successfully`);
    expect(seen).toContain('views told: Text transcribed successfully');
    expect(f.state()).toMatchObject({ recording: false, processing: false, notice: { message: 'Text transcribed successfully', type: 'success' } });
  });

  it('names the trigger a voice match used', async () => {
    const page = createPageState();
    const ctx = {
      page,
      invoke: async () => null,
      globals: {},
      now: Date.now,
      log: () => {},
      warn: () => {},
      error: () => {},
    } as unknown as WiringContext;
    const paths = createHotkeyPaths(ctx);
    await paths.handleProcessingResult({
      success: true,
      originalText: 'my email',
      finalText: 'me@example.com',
      confidence: 0.9,
      message: 'Processing complete',
      isVoiceCommand: false,
      operationId: 'op_1',
      correctionsApplied: 0,
      triggerUsed: { id: 't', keyword: 'email', replacement: 'me@example.com', createdAt: '', isActive: true, category: 'general', voiceSamples: [] },
    });
    expect(page.store.get().notice).toEqual({ message: 'Trigger activated: email', type: 'success' });
    expect(page.store.get().lastTranscription).toBe('me@example.com');
  });
});
