import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tone, wavRecording } from '../../../lib/testing/fake-audio';
import { domError } from '../../../lib/testing/fake-media';
import { recordingFixture, type RecordingFixture } from '../testing/recording-fixture';
import { TIMEOUT_WHILE_HELD } from '../capture/whisper-client';
import type { DictationEnd, DictationOutcome } from './dictation-outcome';
import type { ProcessingResult } from './orchestrator';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

async function warm() {
  const fixture = recordingFixture();
  fixture.whisperClient.start();
  await vi.advanceTimersByTimeAsync(1000);
  const results: ProcessingResult[] = [];
  fixture.orchestrator.onProcessingResult((r) => {
    results.push(r);
  }, 'test');
  return { ...fixture, results };
}

// One hotkey recording from press to release; `spokenMs` passes between them.
async function dictate(f: RecordingFixture, spokenMs = 1200) {
  await f.orchestrator.startHotkeyRecording();
  await vi.advanceTimersByTimeAsync(spokenMs);
  await f.orchestrator.stopHotkeyRecordingAndPaste();
}

describe('the start guards', () => {
  it('refuses a start while its recording runs and leaves that recording alone', async () => {
    const f = await warm();
    expect(await f.orchestrator.startHotkeyRecording()).toBe('started');
    expect(await f.orchestrator.startHotkeyRecording()).toBe('refused');
    expect(f.saw('⚠️ Recording operation already in progress, ignoring duplicate start request.')).toBe(true);
    expect(f.whisperClient.isRecording()).toBe(true);
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.pasted()).toEqual(['Hello there.']);
  });

  it('refuses a hotkey start while the Record tab records', async () => {
    const f = await warm();
    void f.whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(0);
    expect(await f.orchestrator.startHotkeyRecording()).toBe('refused');
    expect(f.orchestrator.isOperationOpen()).toBe(false);
  });

  it('fails a start whose recorder cannot start, and opens the next one normally', async () => {
    const f = recordingFixture();
    f.media.failure = domError('NotFoundError');
    await expect(f.orchestrator.startHotkeyRecording()).rejects.toThrow('Recording failed to start');
    expect(f.orchestrator.isOperationOpen()).toBe(false);
    f.media.failure = undefined;
    expect(await f.orchestrator.startHotkeyRecording()).toBe('started');
  });
});

describe('the stop and paste', () => {
  it('pastes the processed text once, announces it before the paste, and closes the operation last', async () => {
    const f = await warm();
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
    const f = await warm();
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.bridge.count('complete_transcription_operation')).toBe(0);
    expect(f.saw('⚠️ No recording operation in progress.')).toBe(true);
  });

  it('takes a second stop for the same recording (direct trigger) without a second paste or completion', async () => {
    const f = await warm();
    let answer!: (text: string) => void;
    f.bridge.answer(
      'transcribe_audio_persistent',
      () =>
        new Promise((r) => {
          answer = r;
        }),
    );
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
    const f = await warm();
    let answer!: (text: string) => void;
    f.bridge.answer(
      'transcribe_audio_persistent',
      () =>
        new Promise((r) => {
          answer = r;
        }),
    );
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

  it('does not paste a second recording finished within 1000 ms of the last paste, but announces it', async () => {
    const f = await warm();
    await dictate(f);
    f.engineSays('second one');
    await f.orchestrator.startHotkeyRecording();
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.pasted()).toEqual(['Hello there.']);
    expect(f.results.map((r) => r.finalText)).toEqual(['Hello there.', 'Second one.']);
    await vi.advanceTimersByTimeAsync(1000);
    f.engineSays('third one');
    await dictate(f, 0);
    expect(f.pasted()).toEqual(['Hello there.', 'Third one.']);
  });

  it('transcribes the same recording once more when the first attempt gave no text', async () => {
    const f = await warm();
    const answers = [JSON.stringify({ text: '' }), JSON.stringify({ text: 'second try' })];
    f.bridge.answer('transcribe_audio_persistent', () => answers.shift());
    await dictate(f);
    const sent = f.bridge.argsOf('transcribe_audio_persistent').map((a) => a.audioData);
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
    expect(f.pasted()).toEqual(['Second try.']);
  });

  it('with no text on both attempts announces and pastes nothing but still closes the operation', async () => {
    const f = await warm();
    f.bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: '' }));
    await dictate(f);
    expect(f.bridge.count('transcribe_audio_persistent')).toBe(2);
    expect(f.results).toEqual([]);
    expect(f.pasted()).toEqual([]);
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
  });

  it('closes the operation when the recorder fails at the stop', async () => {
    const f = await warm();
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
    const f = await warm();
    f.engineSays('add trigger home equals twelve main street');
    await dictate(f);
    expect(f.pasted()).toEqual([]);
    expect(f.results[0]).toMatchObject({ isVoiceCommand: true, finalText: 'Added trigger "home".' });
    expect(f.triggerStore.getTriggerByKeyword('home')!.replacement).toBe('twelve main street');
  });

  it('expands a trigger phrase inside the dictated text', async () => {
    const f = await warm();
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
      'a recording finished within 1000 ms of the last paste',
      async (f) => {
        await dictate(f);
        f.engineSays('second one');
      },
      { kind: 'not-pasted', reason: 'the last paste was 0 ms before' },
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
    const f = await warm();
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

describe('the results announced', () => {
  it('reach a listener registered twice under one source once', async () => {
    const f = recordingFixture();
    const seen: string[] = [];
    f.orchestrator.onProcessingResult(() => {
      seen.push('first');
    }, 'page');
    f.orchestrator.onProcessingResult(() => {
      seen.push('second');
    }, 'page');
    await f.orchestrator.processTranscription({ text: 'hi', confidence: 0.9, language: 'en' }, { operationId: 'op_1' });
    expect(seen).toEqual(['second']);
  });

  it('go out once per operation, and an id is forgotten after 100 newer ones', async () => {
    const f = recordingFixture();
    const seen: string[] = [];
    f.orchestrator.onProcessingResult((r) => {
      seen.push(r.operationId);
    }, 'page');
    f.orchestrator.onProcessingResult(() => {
      throw new Error('a broken listener');
    }, 'broken');
    const announce = (id: string) => f.orchestrator.processTranscription({ text: 'hi', confidence: 0.9, language: 'en' }, { operationId: id });
    await announce('op_first');
    await announce('op_first');
    for (let i = 0; i < 100; i++) await announce(`op_${i}`);
    await announce('op_first');
    expect(seen.filter((id) => id === 'op_first')).toHaveLength(2);
    expect(seen).toHaveLength(102);
  });
});

describe('the injector', () => {
  it.each([
    [1500, false, 'Duplicate content detected within 2000ms, ignoring'],
    [2500, true, 'Text pasted successfully via Dorvalint shell.'],
  ])('a repeated text %s ms after the last injection began: pasted %s', async (gap, pasted, message) => {
    const f = recordingFixture();
    await f.injector.injectText('same words');
    vi.advanceTimersByTime(gap);
    expect(await f.injector.injectText('same words')).toMatchObject({ success: pasted, message });
    expect(f.pasted()).toHaveLength(pasted ? 2 : 1);
  });

  it('takes one injection at a time', async () => {
    const f = recordingFixture();
    let done!: () => void;
    f.bridge.answer(
      'copy_to_clipboard_and_paste',
      () =>
        new Promise<void>((r) => {
          done = r;
        }),
    );
    const first = f.injector.injectText('one');
    expect(await f.injector.injectText('two')).toEqual({
      success: false,
      message: 'Already injecting text, ignoring duplicate request',
      reason: 'another paste was under way',
    });
    done();
    expect((await first).success).toBe(true);
  });
});

describe('a recording ended by the safety stop', () => {
  it.each([
    ['still held', TIMEOUT_WHILE_HELD, true],
    ['let go (a tap that kept it running)', 'Timeout processed', false],
  ])('tells the stop at once and its end once pasted, with the keys %s', async (_name, answer, keysHeld) => {
    const f = await warm();
    f.bridge.answer('recording_timeout_occurred', () => answer);
    let paste!: () => void;
    f.bridge.answer(
      'copy_to_clipboard_and_paste',
      () =>
        new Promise<void>((r) => {
          paste = r;
        }),
    );
    const told: string[] = [];
    f.orchestrator.onSafetyStop((stop) => told.push(`stopped ${JSON.stringify(stop)}`));
    f.orchestrator.onDictationEnded((end) => told.push(`ended ${JSON.stringify(end)}`));
    await f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(30000);
    const stop = { limitSeconds: 30, keysHeld };
    expect(told).toEqual([`stopped ${JSON.stringify(stop)}`]);
    // The back end's stop after the safety stop finds the recorder stopped and claims nothing.
    expect(await f.orchestrator.stopHotkeyRecordingAndPaste()).toEqual({ kind: 'left-alone' });
    await vi.advanceTimersByTimeAsync(0);
    expect(f.pasted()).toEqual(['Hello there.']);
    expect(told).toHaveLength(1); // the paste waits for the keys in the back end
    paste();
    await vi.advanceTimersByTimeAsync(0);
    expect(told.slice(1)).toEqual([`ended ${JSON.stringify({ outcome: { kind: 'pasted' }, safetyStop: stop })}`]);
  });

  it('with nothing heard tells that, and pastes nothing', async () => {
    const f = await warm();
    f.engineSays('');
    const ends: DictationEnd[] = [];
    f.orchestrator.onDictationEnded((end) => ends.push(end));
    await f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(f.pasted()).toEqual([]);
    expect(ends).toEqual([{ outcome: { kind: 'no-speech' }, safetyStop: { limitSeconds: 30, keysHeld: false } }]);
    expect(f.bridge.count('complete_transcription_operation')).toBe(1);
  });

  it('is pasted through the injector, with the personal corrections applied', async () => {
    const f = await warm();
    const voice = wavRecording(tone(440));
    f.media.sound = [voice];
    const added = await f.personalCorrector.addCorrection('İzmir');
    if (!added.success) throw new Error(added.error);
    await f.triggerStore.addPersonalCorrectionVoiceSample(added.correctionId, voice);
    f.engineSays('we flew home');
    await dictate(f);
    f.engineSays('we flew to İZMIR today');
    await f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(30000);
    // The back end's stop after the safety stop finds the recorder stopped.
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.pasted()).toEqual(['We flew home.', 'We flew to İzmir today.']);
    expect(f.results[1].correctionsApplied).toBe(1);
    expect(f.bridge.count('complete_transcription_operation')).toBe(2);
  });
});

describe("a dictation's voice matching", () => {
  it.each([
    ['a voice-trained correction', true],
    ['no voice-trained record', false],
  ])('with %s decodes the recording while it is transcribed, once, or not at all', async (_name, trained) => {
    const f = await warm();
    const voice = wavRecording(tone(440));
    f.media.sound = [voice];
    if (trained) {
      const added = await f.personalCorrector.addCorrection('İzmir');
      if (!added.success) throw new Error(added.error);
      await f.triggerStore.addPersonalCorrectionVoiceSample(added.correctionId, voice);
    }
    const before = f.decoding.opened;
    let answer!: (line: string) => void;
    f.bridge.answer(
      'transcribe_audio_persistent',
      () =>
        new Promise((r) => {
          answer = r;
        }),
    );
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

describe('the memory clean-up', () => {
  it('empties the caches under pressure but leaves an open recording to finish', async () => {
    let heap = 0;
    const f = recordingFixture({ usedHeap: () => heap });
    f.whisperClient.start();
    await vi.advanceTimersByTimeAsync(1000);
    await f.orchestrator.startHotkeyRecording();
    heap = 60 * 1024 * 1024;
    f.orchestrator.manageMemory();
    expect(f.saw('⚠️ Memory usage high: 60MB')).toBe(true);
    expect(f.saw('🧠 Aggressive memory cleanup completed')).toBe(true);
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.pasted()).toEqual(['Hello there.']);
  });
});
