import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingFixture, warmCapture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the microphone streams kept ready', () => {
  it('opens a pre-warmed stream and two pooled recorders, silent until a recording takes one', async () => {
    const { media } = await warmCapture();
    expect(media.openStreams()).toHaveLength(3);
    expect(media.recorders).toHaveLength(2);
    expect(media.streams.every((s) => s.tracks.every((t) => !t.enabled))).toBe(true);
    expect(media.constraints[0]).toEqual({
      audio: {
        echoCancellation: true,
        noiseSuppression: true,
        autoGainControl: true,
        channelCount: 1,
        sampleRate: 16000,
        sampleSize: 16,
      },
    });
    expect(media.recorders[0].options).toEqual({ mimeType: 'audio/webm;codecs=opus', audioBitsPerSecond: 128000 });
  });

  it('records from a pooled recorder, refills the pool and opens fresh streams after the recording', async () => {
    const { whisperClient, media } = await warmCapture();
    const pooled = media.recorders[0];
    expect(await whisperClient.startRecording()).toBe(true);
    expect(pooled.state).toBe('recording');
    expect(pooled.startedWithSlice).toBeUndefined();
    expect(pooled.stream.tracks[0].enabled).toBe(true);
    await vi.advanceTimersByTimeAsync(100);
    expect(media.recorders).toHaveLength(3);
    await whisperClient.stopRecording();
    expect(pooled.stream.active).toBe(false);
    await vi.advanceTimersByTimeAsync(700);
    // Two ready recorders and the pre-warmed stream again, nothing else left open.
    expect(media.openStreams()).toHaveLength(3);
  });

  it('never records from a stream whose device went away', async () => {
    const { whisperClient, media, saw } = await warmCapture();
    for (const recorder of media.recorders) recorder.stream.end();
    const preWarmed = media.streams[0];
    preWarmed.end();
    expect(await whisperClient.startRecording()).toBe(true);
    const used = media.recorders.find((r) => r.state === 'recording')!;
    expect(used.stream.active).toBe(true);
    expect(media.recorders.slice(0, 2).every((r) => r.state === 'inactive')).toBe(true);
    expect(saw('⚠️ Dropped pooled recorders whose microphone stream has ended')).toBe(true);
  });

  it('empties the pool and warms it again on a new microphone, dropping what an earlier fill was still opening', async () => {
    const { whisperClient, media } = recordingFixture();
    whisperClient.start();
    // The first fill has asked for its first stream but not got it yet.
    vi.advanceTimersByTime(1000);
    whisperClient.setMicrophone('usb-1');
    await vi.advanceTimersByTimeAsync(0);
    expect(media.openStreams()).toHaveLength(3);
    expect(media.openStreams().every((s) => s.deviceId === 'usb-1')).toBe(true);
    await whisperClient.startRecording();
    expect(media.recorders.find((r) => r.state === 'recording')!.stream.deviceId).toBe('usb-1');
    whisperClient.setMicrophone(null);
    await vi.advanceTimersByTimeAsync(0);
    // The recording goes on; the ready streams are on the default device now.
    expect(whisperClient.isRecording()).toBe(true);
    expect(media.openStreams().filter((s) => s.deviceId === undefined)).toHaveLength(3);
  });

  it('warms the streams again when the system devices change, and its statistics say what is still opening', async () => {
    const { whisperClient, media } = await warmCapture();
    const pool = () => whisperClient.getPerformanceStats().pool;
    expect(pool()).toMatchObject({ poolSize: 2, targetSize: 2, preWarmed: true, opening: 0 });
    const before = [...media.openStreams()];
    const open = media.holdStreams();
    whisperClient.refreshAudioStreams();
    await vi.advanceTimersByTimeAsync(0);
    expect(before.some((s) => s.active)).toBe(false);
    // The pre-warmed stream and the pool's first are asked for at once.
    expect(pool()).toMatchObject({ poolSize: 0, preWarmed: false, opening: 2 });
    open();
    await vi.advanceTimersByTimeAsync(0);
    expect(pool()).toMatchObject({ poolSize: 2, preWarmed: true, opening: 0 });
    expect(media.openStreams()).toHaveLength(3);
  });

  it('asks for the new device choice only once every stream asked for before it has answered', async () => {
    // The browser would hand a stream asked for meanwhile the capture an
    // open in flight still holds: the device the user just left.
    const { whisperClient, media } = await warmCapture();
    const open = media.holdStreams();
    whisperClient.refreshAudioStreams();
    await vi.advanceTimersByTimeAsync(0);
    expect(media.constraints).toHaveLength(5);
    open(1); // the pre-warmed stream answers; the pool's first is still opening
    await vi.advanceTimersByTimeAsync(0);
    whisperClient.refreshAudioStreams();
    await vi.advanceTimersByTimeAsync(1000);
    expect(media.constraints).toHaveLength(5);
    expect(whisperClient.getPerformanceStats().pool).toMatchObject({ poolSize: 0, preWarmed: false, opening: 1 });
    const late = media.streams.length; // where the late answer's stream will be
    open();
    await vi.advanceTimersByTimeAsync(1000);
    // The late answer is closed; what is kept was all asked for after it.
    expect(media.constraints).toHaveLength(8);
    expect(media.streams[late].active).toBe(false);
    expect(media.openStreams()).toHaveLength(3);
    expect(media.openStreams().every((s) => media.streams.indexOf(s) > late)).toBe(true);
    expect(whisperClient.getPerformanceStats().pool).toMatchObject({ poolSize: 2, preWarmed: true, opening: 0 });
  });

  it('closes everything it opened when disposed', async () => {
    const { whisperClient, media } = await warmCapture();
    await whisperClient.startRecording();
    whisperClient.dispose();
    await vi.advanceTimersByTimeAsync(2000);
    expect(media.openStreams()).toHaveLength(0);
  });
});
