import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { domError } from '../../../lib/testing/fake-media';
import { recordingFixture, warmCapture, warmOrchestrator, type RecordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the start guards', () => {
  it('refuses a start while its recording runs and leaves that recording alone', async () => {
    const f = await warmOrchestrator();
    expect(await f.orchestrator.startHotkeyRecording()).toBe('started');
    expect(await f.orchestrator.startHotkeyRecording()).toBe('refused');
    expect(f.saw('⚠️ Recording operation already in progress, ignoring duplicate start request.')).toBe(true);
    expect(f.whisperClient.isRecording()).toBe(true);
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.pasted()).toEqual(['Hello there.']);
  });

  it('refuses a hotkey start while the Record tab records', async () => {
    const f = await warmOrchestrator();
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

// The speech engine's next answer waits until the test gives it.
function heldAnswer(f: RecordingFixture) {
  const answer = f.bridge.hold('transcribe_audio_persistent');
  return (text: string) => answer(JSON.stringify({ text, language: 'en' }));
}

describe('a hotkey stop with a Record tab recording under way', () => {
  it("leaves the tab's recording alone when it comes after the safety stop ended the hotkey's", async () => {
    const f = await warmCapture();
    await f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(f.pasted()).toEqual(['Hello there.']);
    const button = f.whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(0);
    // The back end's stop at the key's release, after the safety stop.
    expect(await f.orchestrator.stopHotkeyRecordingAndPaste()).toEqual({ kind: 'left-alone' });
    expect(f.orchestrator.isOperationOpen()).toBe(false);
    expect(f.whisperClient.isRecording()).toBe(true);
    f.engineSays('the words of the tab');
    await f.whisperClient.stopRecording();
    expect((await button)?.text).toBe('The words of the tab.');
    expect(f.pasted()).toEqual(['Hello there.']);
  });

  it("leaves it alone when it is a second stop that comes during the hotkey's stop-and-paste", async () => {
    const f = await warmCapture();
    const answer = heldAnswer(f);
    await f.orchestrator.startHotkeyRecording();
    await vi.advanceTimersByTimeAsync(1200);
    const first = f.orchestrator.stopHotkeyRecordingAndPaste();
    await vi.advanceTimersByTimeAsync(0);
    const button = f.whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(0);
    expect(f.whisperClient.isRecording()).toBe(true);
    const second = f.orchestrator.stopHotkeyRecordingAndPaste();
    answer('the hotkey words');
    f.engineSays('the words of the tab');
    expect(await first).toEqual({ kind: 'pasted' });
    expect(await second).toEqual({ kind: 'left-alone' });
    expect(f.whisperClient.isRecording()).toBe(true);
    await vi.advanceTimersByTimeAsync(1000);
    await f.whisperClient.stopRecording();
    expect((await button)?.text).toBe('The words of the tab.');
    expect(f.pasted()).toEqual(['The hotkey words.']);
  });
});

describe("the operation's state", () => {
  it('is open from the press, processing while its stop-and-paste runs, and closed at its end', async () => {
    const f = await warmCapture();
    const answer = heldAnswer(f);
    const seen = () => [f.orchestrator.isOperationOpen(), f.orchestrator.getStatus().isProcessing];
    const start = f.orchestrator.startHotkeyRecording();
    expect(seen()).toEqual([true, false]);
    await start;
    expect(seen()).toEqual([true, false]);
    const stop = f.orchestrator.stopHotkeyRecordingAndPaste();
    await vi.advanceTimersByTimeAsync(0);
    expect(seen()).toEqual([true, true]);
    answer('done');
    await stop;
    expect(seen()).toEqual([false, false]);
  });
});
