import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tone, wavRecording } from '../../../lib/testing/fake-audio';
import { dictate, warmOrchestrator } from '../testing/recording-fixture';
import { TIMEOUT_WHILE_HELD } from '../capture/whisper-client';
import type { DictationEnd } from './dictation-outcome';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('a recording ended by the safety stop', () => {
  it.each([
    ['still held', TIMEOUT_WHILE_HELD, true],
    ['let go (a tap that kept it running)', 'Timeout processed', false],
  ])('tells the stop at once and its end once pasted, with the keys %s', async (_name, answer, keysHeld) => {
    const f = await warmOrchestrator();
    f.bridge.answer('recording_timeout_occurred', () => answer);
    const paste = f.bridge.hold('copy_to_clipboard_and_paste');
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
    const f = await warmOrchestrator();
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
    const f = await warmOrchestrator();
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
