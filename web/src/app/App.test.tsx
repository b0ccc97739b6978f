// @vitest-environment jsdom
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { fakeSampleMedia } from '../lib/testing/fake-sample-media';
import { openTab, showApp } from './testing/app-view';

const tab = openTab;

describe('the main window', () => {
  it('shows the loader until the speech service is ready, then the header and the Record tab', async () => {
    vi.useFakeTimers();
    const f = await showApp({ ready: false });
    expect(screen.getByText('AI models ready!')).toBeInTheDocument();
    expect(f.bridge.count('check_whisper_health_direct')).toBe(1);
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(screen.getByAltText('Dorvalint Logo')).toHaveAttribute('src', '/dorvalintlogoonly.png');
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Dorvalint');
    expect(screen.getByText('Speech-to-text with intelligent trigger text automation')).toBeInTheDocument();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['🎙️Record', '⚡Triggers', '✏️Corrections', '⚙️Settings']);
    expect(screen.getByText('Click to Record')).toBeInTheDocument();
    expect(screen.getByText('Hold Ctrl+Alt+V to start')).toBeInTheDocument();
  });

  it('leaves a failed start on the loader with its error', async () => {
    const f = await showApp({ ready: false, before: (f) => f.bridge.fail('check_whisper_health_direct', 'Speech runtime missing') });
    expect(screen.getByText('Failed to Start AI Service')).toBeInTheDocument();
    expect(screen.getByText('Speech runtime missing')).toBeInTheDocument();
    expect(screen.queryByRole('tab')).toBeNull();
    // The hotkey still works: what became of a dictation is shown over the loader.
    act(() => f.page.pageState.showNotification('Transcription failed: Speech runtime missing', 'error'));
    expect(screen.getByText('Transcription failed: Speech runtime missing')).toHaveClass('notice-error');
  });

  it('shows the loader during a model switch and a failed check there in Settings', async () => {
    const f = await showApp();
    tab('Settings');
    let preloaded!: (answer: string) => void;
    f.bridge.answer(
      'preload_whisper_model',
      () =>
        new Promise((resolve) => {
          preloaded = resolve;
        }),
    );
    f.bridge.fail('check_whisper_health_direct', 'Speech runtime missing');
    await act(async () => {
      fireEvent.change(screen.getByLabelText('Choose model:'), { target: { value: 'small' } });
    });
    expect(screen.getByText('Speech runtime missing')).toBeInTheDocument();
    expect(screen.queryByText('small model ready!')).toBeNull();
    await act(async () => {
      preloaded('ok');
    });
    expect(screen.getByText('🧠 Voice Recognition Model')).toBeInTheDocument();
    expect(screen.getByText('Speech runtime missing')).toBeInTheDocument();
    expect(f.page.pageState.store.get().modelStatus).toBe('ready');
  });

  it('moves between the tabs', async () => {
    await showApp();
    expect(screen.getByText('English (EN)')).toBeInTheDocument();
    tab('Settings');
    expect(screen.getByRole('tab', { name: /Settings/ })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('🎙️ Microphone Settings')).toBeInTheDocument();
    tab('Triggers');
    expect(screen.getByText('Add New Trigger')).toBeInTheDocument();
    tab('Corrections');
    expect(screen.getByText('Add New Personal Correction')).toBeInTheDocument();
  });

  it('asks the back end for the hotkey each time the Record tab becomes active', async () => {
    const f = await showApp();
    tab('Triggers');
    f.bridge.answer('get_current_hotkey', () => ({ modifiers: ['ctrl', 'shift'], key: 'r', display_name: 'Ctrl+Shift+R' }));
    const before = f.bridge.count('get_current_hotkey');
    await act(async () => {
      tab('Record');
    });
    expect(f.bridge.count('get_current_hotkey')).toBe(before + 1);
    expect(screen.getByText('Hold Ctrl+Shift+R to start')).toBeInTheDocument();
    f.bridge.fail('get_current_hotkey', 'lock poisoned');
    tab('Triggers');
    await act(async () => {
      tab('Record');
    });
    expect(screen.getByText('Hold Ctrl+Shift+R to start')).toBeInTheDocument();
  });

  it('says in the Record tab while the hotkey is not registered, with the way to another, until it is', async () => {
    let registered = false;
    const f = await showApp({ before: (f) => f.bridge.answer('is_hotkey_registered', () => registered) });
    expect(screen.queryByText('Hold Ctrl+Alt+V to start')).toBeNull();
    const notice = screen.getByRole('alert');
    expect(notice).toHaveTextContent('⚠️ Ctrl+Alt+V is not registered: another program may be using it');
    expect(notice).toHaveTextContent('Dorvalint takes it as soon as it is free. Until then, choose another hotkey in Settings, or record with the button.');
    fireEvent.click(within(notice).getByText('Choose another hotkey'));
    expect(screen.getByRole('tab', { name: /Settings/ })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByText('⌨️ Hotkey Configuration')).toBeInTheDocument();
    // The other program let go: the next poll finds the hotkey registered.
    registered = true;
    tab('Triggers');
    await act(async () => {
      tab('Record');
    });
    await waitFor(() => expect(screen.getByText('Hold Ctrl+Alt+V to start')).toBeInTheDocument(), { timeout: 5000 });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(f.bridge.count('is_hotkey_registered')).toBeGreaterThan(1);
  });

  it('draws each notice its full 3 s, in the colour of its type', async () => {
    const f = await showApp();
    vi.useFakeTimers();
    act(() => f.page.pageState.showNotification('Trigger added successfully', 'success'));
    expect(screen.getByText('Trigger added successfully')).toHaveClass('notice-success');
    act(() => {
      vi.advanceTimersByTime(2000);
    });
    act(() => f.page.pageState.showNotification('Failed to process recording', 'error'));
    act(() => {
      vi.advanceTimersByTime(2999);
    });
    expect(screen.getByText('Failed to process recording')).toHaveClass('notice-error');
    act(() => {
      vi.advanceTimersByTime(1);
    });
    expect(screen.queryByText('Failed to process recording')).toBeNull();
  });

  it('lists two enabled languages by name, without codes', async () => {
    const f = await showApp();
    const languages = f.page.pageState.store.get().languages.map((l) => ({ ...l, enabled: l.code === 'en' || l.code === 'nl' }));
    act(() => f.page.pageState.store.set({ languages }));
    const box = screen.getByText('Selected language:').parentElement!;
    expect(within(box).getByText('English')).toHaveClass('tag');
    expect(within(box).getByText('Dutch')).toHaveClass('tag');
    expect(within(box).queryByText(/\(EN\)/)).toBeNull();
  });

  it('keeps the record button off while a hotkey recording is processed', async () => {
    const f = await showApp();
    act(() => f.page.pageState.store.set({ processing: true }));
    expect(screen.getByRole('button', { name: 'Processing...' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Processing...' }));
    expect(f.bridge.count('clear_clipboard_on_recording_start')).toBe(0);
  });

  it('shows the extended time limit in the Record tab tips', async () => {
    await showApp({ stored: { extendedRecordingMode: 'true' } });
    expect(screen.getByText(/Recording automatically stops after/).textContent).toBe(
      '⏱️ Recording automatically stops after 2 minutes for safety (Extended Mode active).',
    );
  });
});

describe("the Record tab's Stop while the microphone is still opening", () => {
  const label = () => document.querySelector('.record-label')?.textContent;
  const shown = () => document.querySelector('.transcript-box')?.textContent;
  const click = (name: string) =>
    act(async () => {
      fireEvent.click(screen.getByRole('button', { name }));
    });

  it('ends that recording: the microphone is closed as it opens, nothing records on, and the next click records', async () => {
    vi.useFakeTimers();
    let open!: () => void;
    const f = await showApp({
      before: (fx) => {
        open = fx.media.holdStreams();
      },
    });
    const delivering = () => f.media.openStreams().filter((s) => s.tracks.some((t) => t.enabled));
    await click('Click to Record');
    expect([label(), shown()]).toEqual(['Click to Stop', 'Listening...']);
    await click('Click to Stop');
    // The stop waits for the microphone it ends.
    expect(label()).toBe('Processing...');
    await act(async () => {
      open();
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(delivering()).toEqual([]);
    expect([label(), shown()]).toEqual(['Click to Record', 'No transcription result']);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(31000);
    });
    expect(f.media.recorders.filter((r) => r.state !== 'inactive')).toEqual([]);
    expect(delivering()).toEqual([]);
    expect(f.bridge.count('transcribe_audio_persistent')).toBe(0);
    expect(f.saw('⏱️ Safety timeout reached')).toBe(false);
    expect([label(), shown()]).toEqual(['Click to Record', 'No transcription result']);

    await click('Click to Record');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1200);
    });
    await click('Click to Stop');
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect([label(), shown()]).toEqual(['Click to Record', 'Hello there.']);
    expect(f.pasted()).toEqual([]);
  });
});

describe('the way to the settings', () => {
  it('leads from "Change" beside the language to the language choice; the tab bar opens Settings on its first panel', async () => {
    await showApp();
    fireEvent.click(screen.getByTitle('Change language settings'));
    expect(screen.getByRole('tab', { name: /Settings/ })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('tab', { name: /Interface & Controls/ })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('radiogroup', { name: 'Primary Language' })).toBeInTheDocument();
    tab('Triggers');
    tab('Settings');
    expect(screen.getByRole('tab', { name: /Audio & Recording/ })).toHaveAttribute('aria-selected', 'true');
  });

  it('says in the settings that the applied microphone is not connected', async () => {
    await showApp({
      stored: { selectedMicrophone: 'gone-1', selectedMicrophoneLabel: 'Desk Microphone' },
    });
    tab('Settings');
    expect(
      screen.getByText('⚠️ The chosen microphone "Desk Microphone" is not connected: recordings use the system default microphone until it is back.'),
    ).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByText('Apply Microphone Settings'));
    });
    expect(screen.queryByText(/is not connected/)).toBeNull();
  });
});

describe('the speech engine named in the views', () => {
  const report = (engine?: string) => JSON.stringify({ status: 'healthy', models_available: true, dependencies_ok: true, ...(engine ? { engine } : {}) });
  it.each<[string, string, string, string, boolean]>([
    [
      'the bundled engine',
      report('bundled-english'),
      'Bundled offline English engine (pocketsphinx)',
      '✓ English speech recognition (more languages with Whisper)',
      true,
    ],
    ['Whisper', report('whisper'), 'Whisper (faster-whisper, offline)', '✓ Multi-language support', false],
    [
      'a report that names none',
      report(),
      'Not known (the speech runtime has not answered)',
      '✓ English speech recognition (more languages with Whisper)',
      false,
    ],
  ])('with %s', async (_, answer, engineName, highlight, englishOnly) => {
    await showApp({ ready: false, before: (f) => f.bridge.answer('check_whisper_health_direct', () => answer) });
    await vi.waitFor(() => expect(screen.getByRole('tab', { name: /Settings/ })).toBeInTheDocument(), { timeout: 5000 });
    tab('Settings');
    fireEvent.click(screen.getByRole('tab', { name: /Interface & Controls/ }));
    const note = screen.queryByText(/Only English is recognised/);
    expect(note !== null).toBe(englishOnly);
    fireEvent.click(screen.getByRole('tab', { name: /About/ }));
    expect(screen.getByText('AI Engine:').nextSibling).toHaveTextContent(engineName);
    expect(screen.getByText(highlight)).toBeInTheDocument();
    expect(screen.queryByText(/OpenAI Whisper \(Direct Execution\)|Zero localhost|Microsoft Store/)).toBeNull();
  });
});

describe('the texts of the recogniser in use', () => {
  const report = (engine: string) => JSON.stringify({ status: 'healthy', models_available: true, dependencies_ok: true, engine });
  const started = async (engine: string) => {
    const f = await showApp({ ready: false, before: (f) => f.bridge.answer('check_whisper_health_direct', () => report(engine)) });
    await vi.waitFor(() => expect(screen.getByRole('tab', { name: /Settings/ })).toBeInTheDocument(), { timeout: 5000 });
    return f;
  };

  // The bundled English engine has no word "plov": it is heard as other words.
  it.each<[string, string, string, string]>([
    [
      'bundled-english',
      'Optional: say "trigger" followed by a keyword for instant text replacement',
      '💡 Tip: say "trigger" as the activation word, for example "trigger email".',
      'say "trigger" followed by the keyword',
    ],
    [
      'whisper',
      'Optional: say "plov" or "trigger" followed by a keyword for instant text replacement',
      '💡 Tip: you can use either "plov" or "trigger" as the activation word, for example "trigger email".',
      'say "trigger" (or "plov") followed by the keyword',
    ],
  ])('with the %s engine the tips name the activation words it hears', async (engine, step, tip, help) => {
    await started(engine);
    const steps = [...document.querySelectorAll('.steps li')].map((li) => li.textContent);
    expect(steps).toContain(step);
    expect(screen.getByText(tip)).toBeInTheDocument();
    tab('Triggers');
    fireEvent.click(screen.getByText(/How it works\?/));
    expect(screen.getByText(/Using them:/).closest('p')!.textContent).toContain(help);
  });

  it.each<[string, boolean]>([
    ['bundled-english', false],
    ['whisper', true],
  ])('with the %s engine a model choice covers the window with the loader: %s', async (engine, covered) => {
    const f = await started(engine);
    tab('Settings');
    let preloaded!: (answer: string) => void;
    f.bridge.answer('preload_whisper_model', () => new Promise((resolve) => (preloaded = resolve)));
    await act(async () => {
      fireEvent.change(screen.getByLabelText('Choose model:'), { target: { value: 'small' } });
    });
    expect(screen.queryByText(/switching to the small model/) !== null).toBe(covered);
    expect(screen.queryByText('🧠 Voice Recognition Model') !== null).toBe(!covered);
    await act(async () => {
      preloaded('ok');
    });
    expect(screen.getByText('🧠 Voice Recognition Model')).toBeInTheDocument();
    expect(f.storage.getItem('selectedWhisperModel')).toBe('small');
  });
});

describe('the zoom', () => {
  it('steps by 10 % up to 200 %, down to 50 %, and keeps the level as computed', async () => {
    const f = await showApp();
    const level = () => screen.getByTitle('Current Zoom Level').textContent;
    fireEvent.click(screen.getByTitle('Zoom In (Ctrl++)'));
    fireEvent.click(screen.getByTitle('Zoom In (Ctrl++)'));
    expect(level()).toBe('120%');
    expect(f.storage.getItem('zoomLevel')).toBe('1.2000000000000002');
    for (let i = 0; i < 10; i++) fireEvent.click(screen.getByTitle('Zoom In (Ctrl++)'));
    expect(level()).toBe('200%');
    expect(document.querySelector('.app-zoom')).toHaveStyle({ zoom: '2' });
    fireEvent.click(screen.getByTitle('Reset Zoom (Ctrl+0)'));
    expect(level()).toBe('100%');
    for (let i = 0; i < 7; i++) fireEvent.click(screen.getByTitle('Zoom Out (Ctrl+-)'));
    expect(level()).toBe('50%');
  });

  // Ctrl+Shift+= gives "+", Ctrl+= alone gives "=": both zoom in.
  it.each<[string, string[], string, boolean]>([
    ['Ctrl with "+"', ['+'], '110%', true],
    ['Ctrl with "=" (the same key without Shift)', ['='], '110%', true],
    ['Ctrl with "-", twice', ['-', '-'], '80%', true],
    ['Ctrl with "0" after a step', ['=', '0'], '100%', true],
    ['Ctrl with another key', ['x'], '100%', false],
  ])('answers %s anywhere in the page, suppressing the key', async (_, keys, shown, suppressed) => {
    await showApp();
    const press = (key: string) => {
      const event = new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true });
      act(() => {
        document.body.dispatchEvent(event);
      });
      return event.defaultPrevented;
    };
    const prevented = keys.map(press);
    expect(screen.getByTitle('Current Zoom Level')).toHaveTextContent(shown);
    expect(prevented.at(-1)).toBe(suppressed);
  });

  it('opens at the stored level after a reload', async () => {
    await showApp({ stored: { zoomLevel: '1.5000000000000004' } });
    expect(screen.getByTitle('Current Zoom Level')).toHaveTextContent('150%');
    await showApp({ stored: { zoomLevel: 'huge' } });
    expect(screen.getAllByTitle('Current Zoom Level').at(-1)).toHaveTextContent('100%');
  });
});

describe('the voice-training dialog', () => {
  it('shows the trigger training for a trigger and records a sample into it', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const sample = fakeSampleMedia();
    const f = await showApp({ sample });
    tab('Triggers');
    const row = screen.getByText('email').closest('li')!;
    fireEvent.click(within(row).getByText('Voice Train'));
    const dialog = screen.getByRole('dialog', { name: 'Voice Training' });
    expect(within(dialog).getByText('Voice Training for "email"')).toBeInTheDocument();
    expect(within(dialog).getByText('Record yourself saying "trigger email" to improve recognition accuracy.')).toBeInTheDocument();
    expect(within(dialog).getByText('No voice samples recorded yet.')).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(within(dialog).getByText('Record Sample'));
    });
    expect(within(dialog).getByText('Recording...')).toBeDisabled();
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(within(dialog).getByText('Recording...')).toBeEnabled();
    await act(async () => {
      vi.advanceTimersByTime(2500);
    });
    await act(async () => {});
    expect(f.media.recorders.at(-1)!.state).toBe('inactive');
    await vi.waitFor(() => expect(within(dialog).getByText('Saved Voice Samples (1)')).toBeInTheDocument());
    expect(within(dialog).getByText('Sample #1')).toBeInTheDocument();
    expect(dialog.querySelector('audio')!.getAttribute('src')).toMatch(/^data:audio\/webm;base64,/);
    expect(f.page.services.triggerStore.getTriggerByKeyword('email')!.voiceSamples).toHaveLength(1);
    expect(f.media.streams.at(-1)!.active).toBe(false);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('plays only recorded audio among the saved samples', async () => {
    const f = await showApp();
    const store = f.page.services.triggerStore;
    const email = store.getTriggerByKeyword('email')!;
    store.updateTrigger(email.id, { voiceSamples: ['data:text/html;base64,PHNjcmlwdD4=', 'data:audio/webm;base64,GkXfow=='] });
    act(() => f.page.views.lists.openTriggerTraining(email.id));
    const dialog = screen.getByRole('dialog');
    expect(within(dialog).getByText('Saved Voice Samples (2)')).toBeInTheDocument();
    expect([...dialog.querySelectorAll('audio')].map((a) => a.getAttribute('src'))).toEqual(['data:audio/webm;base64,GkXfow==']);
    expect(within(dialog).getByText('Not playable')).toBeInTheDocument();
    fireEvent.click(within(dialog).getAllByText('Delete')[0]);
    expect(store.getTriggerByKeyword('email')!.voiceSamples).toEqual(['data:audio/webm;base64,GkXfow==']);
    expect(within(dialog).getByText('Saved Voice Samples (1)')).toBeInTheDocument();
  });

  it('says so for an id neither store holds', async () => {
    const f = await showApp();
    act(() => f.page.pageState.store.set({ voiceTrainingTarget: { id: 'trigger-gone', keyword: 'gone' } }));
    expect(within(screen.getByRole('dialog')).getByText('Error: Item not found')).toBeInTheDocument();
  });
});

describe("the shell's start-up notices", () => {
  it('stay shown above the main window, and none show without them', async () => {
    const plain = await showApp();
    expect(screen.queryByRole('alert')).toBeNull();
    plain.view.unmount();
    const message = 'Settings cannot be saved: the folder /x cannot be written, so changes are lost when Dorvalint closes.';
    window.__DORVALINT_BRIDGE__ = {
      invoke: () => Promise.resolve(null),
      listen: () => () => {},
      startupNotices: () => [{ message, type: 'error' }],
    };
    try {
      await showApp();
      expect(screen.getByRole('alert')).toHaveTextContent(message);
    } finally {
      delete window.__DORVALINT_BRIDGE__;
    }
  });
});
