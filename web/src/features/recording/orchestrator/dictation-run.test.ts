import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tone, wavRecording } from '../../../lib/testing/fake-audio';
import { dictate, recordingFixture, warmOrchestrator, type RecordingFixture } from '../testing/recording-fixture';
import type { DictationEnd, DictationOutcome } from './dictation-outcome';

// The back end's answer to a paste less than a second after its last one.
const BACKEND_TOO_SOON = 'Paste operation debounced: the last paste was 12ms ago';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the stop and paste', () => {
  it('pastes the processed text once, announces it before the paste, and closes the operation last', async () => {
    const f = await warmOrchestrator();
    const order: string[] = [];
    f.orchestrator.onProcessingResult(() => {
      order.push(`announced ${f.pasted().length}`);
    }, 'order');
    await dictate(f);
    expect(f.pasted()).toEqual(['Hello there.']);
    expect(order).toEqual(['announced 0']);
    expect(f.bridge.names().at(-1)).toBe('complete_transcription_operation');
    expect(f.results).toHaveLength(1);
    expect(f.results[0]).toMatchObject({ success: true, originalText: 'Hello there.', finalText: 'Hello there.', isVoiceCommand: false });
  });

  it('without an open operation does nothing', async () => {
    const f = await warmOrchestrator();
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.bridge.count('complete_transcription_operation')).toBe(0);
    expect(f.saw('⚠️ No recording operation in progress.')).toBe(true);
  });

  it('takes a second stop for the same recording (direct trigger) without a second paste or completion', async () => {
    const f = await warmOrchestrator();
    const answer = f.bridge.hold('transcribe_audio_persistent');
    await f.orchestrator.startHotkeyRecording();
    const first = f.orchestrator.stopHotkeyRecordingAndPaste();
    await vi.advanceTimersByTimeAsync(0);
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    // The operation stays open while its transcription runs; the first run closes it.
    expect(f.orchestrator.isOperationOpen()).toBe(true);
    answer(JSON.stringify({ text: 'only once' }));
    await first;
    expect(f.orchestrator.isOperationOpen()).toBe(false);
    // The emergency events after the end find nothing to do either.
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.pasted()).toEqual(['Only once.']);
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
  });

  it('lets a new start wait for a stop-and-paste that still runs', async () => {
    const f = await warmOrchestrator();
    const answer = f.bridge.hold('transcribe_audio_persistent');
    await f.orchestrator.startHotkeyRecording();
    const first = f.orchestrator.stopHotkeyRecordingAndPaste();
    await vi.advanceTimersByTimeAsync(0);
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    const next = f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.whisperClient.isRecording()).toBe(false);
    answer(JSON.stringify({ text: 'first words' }));
    await first;
    expect(await next).toBe('started');
    expect(f.whisperClient.isRecording()).toBe(true);
  });

  it('stops a recording whose start was still waiting for the microphone when the release came', async () => {
    const f = recordingFixture();
    let openStream!: () => void;
    const getUserMedia = f.media.platform.getUserMedia;
    f.media.platform.getUserMedia = (c) =>
      new Promise((r) => {
        openStream = () => r(getUserMedia(c));
      });
    const start = f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(0);
    const stop = f.orchestrator.stopHotkeyRecordingAndPaste();
    openStream();
    expect(await start).toBe('started');
    await stop;
    expect(f.whisperClient.isRecording()).toBe(false);
    expect(f.pasted()).toEqual(['Hello there.']);
  });

  it('announces a second recording whose paste the back end refused as too soon after the last, and pastes the next one', async () => {
    const f = await warmOrchestrator();
    await dictate(f);
    f.engineSays('second one');
    f.bridge.fail('copy_to_clipboard_and_paste', BACKEND_TOO_SOON);
    await f.orchestrator.startHotkeyRecording();
    expect(await f.orchestrator.stopHotkeyRecordingAndPaste()).toEqual({ kind: 'not-pasted', reason: 'the last paste was 12ms ago' });
    expect(f.results.map((r) => r.finalText)).toEqual(['Hello there.', 'Second one.']);
    expect(f.saw(`⚠️ Text injection debounced by the back end (${BACKEND_TOO_SOON})`)).toBe(true);
    expect(f.saw('❌')).toBe(false);
    // The page keeps no clock of its own for it: the next paste goes to the back end at once.
    f.bridge.answer('copy_to_clipboard_and_paste', () => null);
    f.engineSays('third one');
    await dictate(f, 0);
    expect(f.pasted()).toEqual(['Hello there.', 'Second one.', 'Third one.']);
  });

  it('transcribes the same recording once more when the first attempt gave no text', async () => {
    const f = await warmOrchestrator();
    const answers = [JSON.stringify({ text: '' }), JSON.stringify({ text: 'second try' })];
    f.bridge.answer('transcribe_audio_persistent', () => answers.shift());
    await dictate(f);
    const sent = f.bridge.argsOf('transcribe_audio_persistent').map((a) => a.audioData);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
    expect(f.pasted()).toEqual(['Second try.']);
  });

  it('with no text on both attempts announces and pastes nothing but still closes the operation', async () => {
    const f = await warmOrchestrator();
    f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: '' }));
    await dictate(f);
    expect(f.bridge.count('transcribe_audio_persistent')).toBe(2);
    expect(f.results).toEqual([]);
    expect(f.pasted()).toEqual([]);
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
  });

  it('closes the operation when the recorder fails at the stop', async () => {
    const f = await warmOrchestrator();
    await f.orchestrator.startHotkeyRecording();
    const recorder = f.media.recorders.find((r) => r.state === 'recording')!;
    recorder.stop = () => {
      recorder.fail('device lost');
    };
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
    expect(await f.orchestrator.startHotkeyRecording()).toBe('started');
  });

  it('carries out a spoken voice command instead of pasting', async () => {
    const f = await warmOrchestrator();
    f.engineSays('add trigger home equals twelve main street');
    await dictate(f);
    expect(f.pasted()).toEqual([]);
    expect(f.results[0]).toMatchObject({ isVoiceCommand: true, finalText: 'Added trigger "home".' });
    expect(f.triggerStore.getTriggerByKeyword('home')!.replacement).toBe('twelve main street');
  });

  it('expands a trigger phrase inside the dictated text', async () => {
    const f = await warmOrchestrator();
    f.engineSays('send it to trigger email please');
    await dictate(f);
    expect(f.pasted()).toEqual([`Send it to ${f.triggerStore.getTriggerByKeyword('email')!.replacement} please.`]);
  });
});

describe('what a dictation came to', () => {
  const HELD = 'Ctrl and Alt were still held after 15 s; the text is on the clipboard';
  it.each<[string, (f: RecordingFixture) => Promise<void> | void, DictationOutcome]>([
    ['a pasted text', () => {}, { kind: 'pasted' }],
    ['a spoken voice command', (f) => f.engineSays('list triggers'), { kind: 'voice-command' }],
    ['no speech on both attempts', (f) => f.engineSays(''), { kind: 'no-speech' }],
    [
      'an error line from the speech worker',
      (f) => {
        f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: '', error: 'decoder failed' }));
      },
      { kind: 'transcription-failed', error: 'decoder failed' },
    ],
    [
      'a broken speech runtime (both commands fail)',
      (f) => {
        f.bridge.fail('transcribe_audio_persistent', 'Failed to start persistent service: the interpreter exited');
        f.bridge.fail('transcribe_audio_direct', 'Failed to write audio file: No space left on device');
      },
      { kind: 'transcription-failed', error: 'Failed to write audio file: No space left on device' },
    ],
    ['a paste the back end could not finish', (f) => f.bridge.fail('copy_to_clipboard_and_paste', HELD), { kind: 'not-pasted', reason: HELD }],
    [
      'a paste the back end refused as too soon after the last',
      async (f) => {
        await dictate(f);
        f.engineSays('second one');
        f.bridge.fail('copy_to_clipboard_and_paste', BACKEND_TOO_SOON);
      },
      { kind: 'not-pasted', reason: 'the last paste was 12ms ago' },
    ],
    [
      'the same text again within 2000 ms',
      async (f) => {
        await dictate(f);
        await vi.advanceTimersByTimeAsync(1100);
      },
      { kind: 'not-pasted', reason: 'the same text was pasted 1100 ms before' },
    ],
  ])('%s is told as such, once', async (_name, prepare, expected) => {
    const f = await warmOrchestrator();
    await prepare(f);
    const ends: DictationEnd[] = [];
    f.orchestrator.onDictationEnded((end) => ends.push(end));
    await f.orchestrator.startHotkeyRecording();
    const outcome = await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(outcome).toEqual(expected);
    expect(ends).toEqual([{ outcome: expected }]);
    // A second stop for the same recording tells nothing more.
    expect(await f.orchestrator.stopHotkeyRecordingAndPaste()).toEqual({ kind: 'left-alone' });
    expect(ends).toHaveLength(1);
  });
});

describe("a dictation's voice matching", () => {
  it.each([
    ['a voice-trained correction', true],
    ['no voice-trained record', false],
  ])('with %s decodes the recording while it is transcribed, once, or not at all', async (_name, trained) => {
    const f = await warmOrchestrator();
    const voice = wavRecording(tone(440));
    f.media.sound = [voice];
    if (trained) {
      const added = await f.personalCorrector.addCorrection('İzmir');
      if (!added.success) throw new Error(added.error);
      await f.triggerStore.addPersonalCorrectionVoiceSample(added.correctionId, voice);
    }
    const before = f.decoding.opened;
    const answer = f.bridge.hold('transcribe_audio_persistent');
    await f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(1200);
    const stopped = f.orchestrator.stopHotkeyRecordingAndPaste();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.bridge.count('copy_to_clipboard_and_paste')).toBe(0);
    expect(f.decoding.opened - before).toBe(trained ? 1 : 0);
    answer(JSON.stringify({ text: 'we flew to İZMIR today', language: 'en' }));
    await stopped;
    expect(f.decoding.opened - before).toBe(trained ? 1 : 0);
    expect(f.pasted()).toEqual([trained ? 'We flew to İzmir today.' : 'We flew to İZMIR today.']);
    expect(f.results[0].correctionsApplied).toBe(trained ? 1 : 0);
  });
});
