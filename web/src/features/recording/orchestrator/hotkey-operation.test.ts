import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

async function warm() {
  const fixture = recordingFixture();
  fixture.whisperClient.start();
  await vi.advanceTimersByTimeAsync(1000);
  return fixture;
}

// The speech engine's next answer waits until the test gives it.
function heldAnswer(f: Awaited<ReturnType<typeof warm>>) {
  let answer!: (line: string) => void;
  f.bridge.answer(
    'transcribe_audio_persistent',
    () =>
      new Promise((r) => {
        answer = r;
      }),
  );
  return (text: string) => answer(JSON.stringify({ text, language: 'en' }));
}

describe('a hotkey stop with a Record tab recording under way', () => {
  it("leaves the tab's recording alone when it comes after the safety stop ended the hotkey's", async () => {
    const f = await warm();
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
    const f = await warm();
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
    const f = await warm();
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
