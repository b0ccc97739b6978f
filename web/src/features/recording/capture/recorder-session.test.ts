import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { domError, speech, type FakeRecorder } from '../../../lib/testing/fake-media';
import { recordingFixture, warmCapture } from '../testing/recording-fixture';
import { STORE_AT_LATEST_MS, type WhisperClient } from './whisper-client';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

describe('a recording', () => {
  it('is assembled with the recorder type and stored in the back end as its bytes', async () => {
    const { whisperClient, bridge, media } = await warmCapture();
    media.sound = [speech('abc'), new Blob([]), speech('def')];
    media.uniqueTakes = false;
    const updates: unknown[] = [];
    whisperClient.onRecordingStateChange((u) => updates.push(u));
    await whisperClient.startRecording();
    expect(bridge.names()).toContain('clear_clipboard_on_recording_start');
    vi.advanceTimersByTime(1500);
    const recording = (await whisperClient.stopRecording())!;
    expect(recording.type).toBe('audio/webm;codecs=opus');
    expect(await recording.text()).toBe('abcdef');
    await vi.advanceTimersByTimeAsync(STORE_AT_LATEST_MS);
    expect(bridge.argsOf('store_recording_audio_data')).toEqual([{ audioData: await bytesOf(recording) }]);
    expect(updates).toEqual([
      { isRecording: true, duration: 0, audioLevel: 0 },
      { isRecording: false, duration: 1500, audioLevel: 0 },
    ]);
    expect(whisperClient.isRecording()).toBe(false);
  });

  it('follows the transcription request on the bridge with its bytes, not ahead of it', async () => {
    const { whisperClient, bridge } = await warmCapture();
    await whisperClient.startRecording();
    bridge.clear();
    const recording = await whisperClient.stopRecording();
    await whisperClient.transcribeAudio(recording);
    await vi.advanceTimersByTimeAsync(0);
    expect(bridge.names()).toEqual(['transcribe_audio_persistent', 'store_recording_audio_data']);
    await vi.advanceTimersByTimeAsync(STORE_AT_LATEST_MS);
    expect(bridge.count('store_recording_audio_data')).toBe(1);
  });

  it('without sound gives none and sends nothing to the back end', async () => {
    const { whisperClient, bridge, media } = await warmCapture();
    media.sound = [];
    await whisperClient.startRecording();
    expect(await whisperClient.stopRecording()).toBeUndefined();
    await vi.advanceTimersByTimeAsync(STORE_AT_LATEST_MS);
    expect(bridge.count('store_recording_audio_data')).toBe(0);
  });

  it('does not start twice, and a stop with nothing running gives none', async () => {
    const { whisperClient, saw } = await warmCapture();
    expect(await whisperClient.stopRecording()).toBeUndefined();
    expect(saw('⚠️ No active recording to stop')).toBe(true);
    const [first, second] = await Promise.all([whisperClient.startRecording(), whisperClient.startRecording()]);
    expect([first, second]).toEqual([true, false]);
  });

  it.each([
    ['NotFoundError', '🎙️ No microphone found. Please connect a microphone.'],
    ['NotAllowedError', '🚫 Microphone permission denied. Please allow microphone access.'],
  ])('that cannot open the microphone (%s) reports the error and leaves the client ready', async (name, line) => {
    const fixture = recordingFixture();
    fixture.media.failure = domError(name, 'Requested device not found');
    const updates: { error?: string }[] = [];
    fixture.whisperClient.onRecordingStateChange((u) => updates.push(u));
    expect(await fixture.whisperClient.startRecording()).toBe(false);
    expect(fixture.saw(line)).toBe(true);
    expect(updates.at(-1)!.error).toContain(name);
    fixture.media.failure = undefined;
    expect(await fixture.whisperClient.startRecording()).toBe(true);
  });

  it('whose recorder breaks down ends, so that the next one can start', async () => {
    const { whisperClient, media } = await warmCapture();
    await whisperClient.startRecording();
    media.recorders.find((r) => r.state === 'recording')!.fail('device lost');
    await vi.advanceTimersByTimeAsync(0);
    expect(whisperClient.isRecording()).toBe(false);
    expect(await whisperClient.startRecording()).toBe(true);
  });
});

// A warm client, and the recorders that record right now.
async function warmRecorders() {
  const fixture = await warmCapture();
  const running = () => fixture.media.recorders.filter((r) => r.state === 'recording');
  return { ...fixture, running };
}

const phaseOf = (client: WhisperClient) => {
  const state = client.recorderState();
  return state.phase === 'idle' ? 'idle' : `${state.phase} by ${state.by}`;
};

describe("the recorder's state", () => {
  it('goes idle, starting, recording, stopping and idle again, saying who started the recording', async () => {
    const { whisperClient } = await warmCapture();
    const phases = () => phaseOf(whisperClient);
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
    const { whisperClient, running } = await warmRecorders();
    await whisperClient.startRecording();
    const stopping = whisperClient.stopRecording();
    expect(await whisperClient.startRecording()).toBe(false);
    expect(await stopping).toBeDefined();
    await vi.advanceTimersByTimeAsync(0);
    expect(running()).toHaveLength(0);
    expect(whisperClient.isRecording()).toBe(false);
  });

  it("lets the Record tab's button, pressed while the safety stop ends a hotkey recording, neither take that recording nor leave a recorder on", async () => {
    const { whisperClient, running, pasted, bridge } = await warmRecorders();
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
    const { whisperClient } = await warmCapture();
    const button = whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(1200);
    const first = whisperClient.stopRecording();
    const second = whisperClient.stopRecording();
    expect(await second).toBeUndefined();
    expect(await first).toBeDefined();
    expect((await button)?.text).toBe('Hello there.');
  });

  it.each<[string, (recorder: FakeRecorder) => void]>([
    ['has broken down before saying so', (recorder) => recorder.fail('device lost')],
    [
      'refuses to stop',
      (recorder) => {
        recorder.stop = () => {
          throw new Error('InvalidStateError');
        };
      },
    ],
  ])('tells the view the recording ended when a stop finds that its recorder %s', async (_name, breakDown) => {
    const { whisperClient, media } = await warmCapture();
    const updates: boolean[] = [];
    whisperClient.onRecordingStateChange((u) => updates.push(u.isRecording));
    await whisperClient.startRecording();
    breakDown(media.recorders.find((r) => r.state === 'recording')!);
    expect(await whisperClient.stopRecording().catch(() => undefined)).toBeUndefined();
    await vi.advanceTimersByTimeAsync(0);
    expect(updates).toEqual([true, false]);
    expect(await whisperClient.startRecording()).toBe(true);
  });
});

describe('a stop while the recorder is starting', () => {
  // Where the recorder comes from; a late one waits for the function answered.
  const cases: [string, (f: Awaited<ReturnType<typeof warmRecorders>>) => (() => void) | undefined][] = [
    ['from the pool', () => undefined],
    [
      'on a microphone that opens late',
      ({ media }) => {
        media.streams.forEach((s) => s.end());
        return media.holdStreams();
      },
    ],
    [
      'on a microphone that then fails to open',
      ({ media }) => {
        media.streams.forEach((s) => s.end());
        media.failure = domError('NotFoundError');
        const open = media.holdStreams();
        return () => {
          open();
          media.failure = undefined;
        };
      },
    ],
  ];

  it.each(cases)('calls off a Record tab recording whose recorder comes %s: it never records, and the next one does', async (_name, prepare) => {
    const f = await warmRecorders();
    const { whisperClient, media } = f;
    const open = prepare(f);
    const button = whisperClient.recordAndTranscribe();
    const phases = [phaseOf(whisperClient)];
    let stopped = false;
    const stop = whisperClient.stopRecording().finally(() => {
      stopped = true;
    });
    phases.push(phaseOf(whisperClient));
    // The stop is over only once the start is.
    await vi.advanceTimersByTimeAsync(100);
    expect(stopped).toBe(open === undefined);
    open?.();
    expect(await stop).toBeUndefined();
    expect([...phases, phaseOf(whisperClient)]).toEqual(['starting by button', 'called-off by button', 'idle']);
    expect(await button).toBeUndefined();
    expect(f.saw('Record and transcribe failed')).toBe(false);
    await vi.advanceTimersByTimeAsync(31000);
    expect(f.running()).toEqual([]);
    expect(media.openStreams().filter((s) => s.tracks.some((t) => t.enabled))).toEqual([]);
    expect(f.saw('⏱️ Safety timeout reached')).toBe(false);
    expect(f.bridge.count('transcribe_audio_persistent')).toBe(0);
    expect(await whisperClient.startRecording()).toBe(true);
  });

  it('closes the recorder that comes after the page was torn down', async () => {
    const f = await warmRecorders();
    f.media.streams.forEach((s) => s.end());
    const open = f.media.holdStreams();
    const started = f.whisperClient.startRecording();
    f.whisperClient.dispose();
    open();
    expect(await started).toBe(false);
    expect(f.running()).toEqual([]);
    expect(f.media.openStreams()).toEqual([]);
  });
});
