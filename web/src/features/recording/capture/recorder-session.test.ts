import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

async function warmClient() {
  const fixture = recordingFixture();
  fixture.whisperClient.start();
  await vi.advanceTimersByTimeAsync(1000);
  const running = () => fixture.media.recorders.filter((r) => r.state === 'recording');
  return { ...fixture, running };
}

describe("the recorder's state", () => {
  it('goes idle, starting, recording, stopping and idle again, saying who started the recording', async () => {
    const { whisperClient } = await warmClient();
    const phases = () => {
      const state = whisperClient.recorderState();
      return state.phase === 'idle' ? 'idle' : `${state.phase} by ${state.by}`;
    };
    expect(phases()).toBe('idle');
    const started = whisperClient.startRecording();
    expect(phases()).toBe('starting by hotkey');
    await started;
    expect(phases()).toBe('recording by hotkey');
    const stopped = whisperClient.stopRecording();
    expect([phases(), whisperClient.isRecording()]).toEqual(['stopping by hotkey', false]);
    await stopped;
    expect(phases()).toBe('idle');
    const button = whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(0);
    expect(phases()).toBe('recording by button');
    await whisperClient.stopRecording();
    await button;
    expect(phases()).toBe('idle');
  });

  it('refuses a start while the last recording is still being stopped, and that recording ends whole', async () => {
    const { whisperClient, running } = await warmClient();
    await whisperClient.startRecording();
    const stopping = whisperClient.stopRecording();
    expect(await whisperClient.startRecording()).toBe(false);
    expect(await stopping).toBeDefined();
    await vi.advanceTimersByTimeAsync(0);
    expect(running()).toHaveLength(0);
    expect(whisperClient.isRecording()).toBe(false);
  });

  it("lets the Record tab's button, pressed while the safety stop ends a hotkey recording, neither take that recording nor leave a recorder on", async () => {
    const { whisperClient, running, pasted, bridge } = await warmClient();
    await whisperClient.startRecording();
    // The safety stop fires and its recorder is stopping when the press comes.
    vi.advanceTimersByTime(30000);
    const button = whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(0);
    expect(await button).toBeUndefined();
    await vi.advanceTimersByTimeAsync(40000);
    expect(running()).toHaveLength(0);
    expect(pasted()).toEqual(['Hello there.']);
    expect(bridge.count('emit_timeout_completion')).toBe(1);
  });

  it('leaves a take that is being stopped to its own stop: a second stop gets nothing, the Record tab its text', async () => {
    const { whisperClient } = await warmClient();
    const button = whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(1200);
    const first = whisperClient.stopRecording();
    const second = whisperClient.stopRecording();
    expect(await second).toBeUndefined();
    expect(await first).toBeDefined();
    expect((await button)?.text).toBe('Hello there.');
  });

  it('tells the view the recording ended when a stop finds its recorder broken down', async () => {
    const { whisperClient, media } = await warmClient();
    const updates: boolean[] = [];
    whisperClient.onRecordingStateChange((u) => updates.push(u.isRecording));
    await whisperClient.startRecording();
    media.recorders.find((r) => r.state === 'recording')!.fail('device lost');
    expect(await whisperClient.stopRecording()).toBeUndefined();
    await vi.advanceTimersByTimeAsync(0);
    expect(updates).toEqual([true, false]);
    expect(await whisperClient.startRecording()).toBe(true);
  });
});
