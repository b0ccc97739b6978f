import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createMemoryStorage } from '../../../lib/storage';
import { tone, wavRecording } from '../../../lib/testing/fake-audio';
import { domError, speech } from '../../../lib/testing/fake-media';
import { DEFAULT_NOISE_REDUCTION_SETTINGS } from '../noise/noise-reducer';
import { recordingFixture } from '../testing/recording-fixture';
import { STORE_AT_LATEST_MS } from './whisper-client';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// A client whose microphone streams are open and whose pool is full.
async function warmClient(options: Parameters<typeof recordingFixture>[0] = {}) {
  const fixture = recordingFixture(options);
  fixture.whisperClient.start();
  await vi.advanceTimersByTimeAsync(1000);
  return fixture;
}

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

describe('the microphone streams kept ready', () => {
  it('opens a pre-warmed stream and two pooled recorders, silent until a recording takes one', async () => {
    const { media } = await warmClient();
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
    const { whisperClient, media } = await warmClient();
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
    const { whisperClient, media, saw } = await warmClient();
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

  it('warms the streams again when the system devices change', async () => {
    const { whisperClient, media } = await warmClient();
    const before = [...media.openStreams()];
    whisperClient.refreshAudioStreams();
    await vi.advanceTimersByTimeAsync(0);
    expect(before.some((s) => s.active)).toBe(false);
    expect(media.openStreams()).toHaveLength(3);
  });

  it('closes everything it opened when disposed', async () => {
    const { whisperClient, media } = await warmClient();
    await whisperClient.startRecording();
    whisperClient.dispose();
    await vi.advanceTimersByTimeAsync(2000);
    expect(media.openStreams()).toHaveLength(0);
  });
});

describe('a recording', () => {
  it('is assembled with the recorder type and stored in the back end as its bytes', async () => {
    const { whisperClient, bridge, media } = await warmClient();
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
    const { whisperClient, bridge } = await warmClient();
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
    const { whisperClient, bridge, media } = await warmClient();
    media.sound = [];
    await whisperClient.startRecording();
    expect(await whisperClient.stopRecording()).toBeUndefined();
    await vi.advanceTimersByTimeAsync(STORE_AT_LATEST_MS);
    expect(bridge.count('store_recording_audio_data')).toBe(0);
  });

  it('does not start twice, and a stop with nothing running gives none', async () => {
    const { whisperClient, saw } = await warmClient();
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
    const { whisperClient, media } = await warmClient();
    await whisperClient.startRecording();
    media.recorders.find((r) => r.state === 'recording')!.fail('device lost');
    await vi.advanceTimersByTimeAsync(0);
    expect(whisperClient.isRecording()).toBe(false);
    expect(await whisperClient.startRecording()).toBe(true);
  });
});

describe('the transcription', () => {
  it.each([
    ['one enabled language carries its code, even when "auto" was asked', ['en'], 'auto', 'en'],
    ['two enabled languages ask for detection', ['en', 'nl'], 'auto', null],
    ['no language asked leaves the key out', ['en', 'nl'], undefined, 'absent'],
  ])('%s', async (_name, enabled, asked, sent) => {
    const { whisperClient, bridge } = recordingFixture();
    whisperClient.setPreferredLanguages(whisperClient.getAvailableLanguages().map((l) => ({ ...l, enabled: enabled.includes(l.code) })));
    await whisperClient.transcribeAudio(speech(), asked ? { language: asked } : {});
    const [args] = bridge.argsOf('transcribe_audio_persistent');
    expect('language' in args ? args.language : 'absent').toBe(sent);
    expect(args).toMatchObject({ modelName: 'base', audioData: await bytesOf(speech()) });
    expect('temperature' in args).toBe(false);
  });

  it('falls back to the one-shot command with the temperature when the worker fails', async () => {
    const { whisperClient, bridge } = recordingFixture();
    bridge.fail('transcribe_audio_persistent', 'worker died');
    bridge.answer('transcribe_audio_direct', () => JSON.stringify({ text: 'from the one shot run', language: 'en' }));
    const result = await whisperClient.transcribeAudio(speech());
    expect(result).toEqual({ text: 'From the one shot run.', confidence: 0.9, language: 'en', task: 'transcribe' });
    expect(bridge.argsOf('transcribe_audio_direct')[0]).toMatchObject({ temperature: 0.1, modelName: 'base' });
  });

  it.each([
    ['an error member', JSON.stringify({ text: '', error: 'decoder failed' })],
    ['a blank text', JSON.stringify({ text: '   ' })],
    ['no JSON', 'not json'],
  ])('gives none for %s, and says the last fallback is unavailable', async (_name, answer) => {
    const { whisperClient, bridge, saw } = recordingFixture();
    bridge.answer('transcribe_audio_persistent', () => answer);
    expect(await whisperClient.transcribeAudio(speech())).toBeUndefined();
    expect(saw('❌ Web Speech API not available:')).toBe(true);
  });

  it('refuses a second transcription while one runs, and serves the same recording from the cache', async () => {
    const { whisperClient, bridge, saw } = recordingFixture();
    let answer!: (text: string) => void;
    bridge.answer(
      'transcribe_audio_persistent',
      () =>
        new Promise((r) => {
          answer = r;
        }),
    );
    const recording = speech('one recording');
    const first = whisperClient.transcribeAudio(recording);
    expect(await whisperClient.transcribeAudio(recording)).toBeUndefined();
    expect(saw('⚠️ Already transcribing, ignoring duplicate request')).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    answer(JSON.stringify({ text: 'the words', language: 'en' }));
    expect((await first)!.text).toBe('The words.');
    await vi.advanceTimersByTimeAsync(0);
    expect((await whisperClient.transcribeAudio(recording))!.text).toBe('The words.');
    expect(bridge.count('transcribe_audio_persistent')).toBe(1);
  });

  it.each([
    ['light', true],
    ['moderate', false],
    ['aggressive', false],
  ])('with %s noise reduction sends the reduced WAV: %s', async (intensity, reduced) => {
    const { whisperClient, bridge } = recordingFixture();
    whisperClient.setNoiseReductionSettings({ ...DEFAULT_NOISE_REDUCTION_SETTINGS, enabled: true, intensity });
    const recording = wavRecording(tone(300));
    await whisperClient.transcribeAudio(recording);
    await vi.advanceTimersByTimeAsync(0);
    const sent = bridge.argsOf('transcribe_audio_persistent').map((a) => a.audioData);
    expect(sent).toHaveLength(1);
    const unchanged = JSON.stringify(sent[0]) === JSON.stringify(await bytesOf(recording));
    expect(unchanged).toBe(!reduced);
  });

  it('cleans the text: marks and spaces folded, the corrector only from five words on', async () => {
    const { whisperClient, engineSays } = recordingFixture();
    engineSays('i  dont know,, what');
    expect((await whisperClient.transcribeAudio(speech('a')))!.text).toBe("I don't know, what.");
    engineSays('we   met at the cafe!!! yes');
    expect((await whisperClient.transcribeAudio(speech('b')))!.text).toBe('We met at the cafe! Yes.');
  });
});

describe('the safety stop', () => {
  it('ends a hotkey recording after 30 s, reports it as the release and has its text pasted', async () => {
    const { whisperClient, bridge, pasted } = await warmClient();
    await whisperClient.startRecording();
    bridge.clear();
    await vi.advanceTimersByTimeAsync(29999);
    expect(whisperClient.isRecording()).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    await vi.advanceTimersByTimeAsync(0);
    expect(whisperClient.isRecording()).toBe(false);
    const names = bridge.names().filter((n) => n !== 'store_recording_audio_data' && n !== 'clear_clipboard_on_recording_start');
    expect(names).toEqual([
      'recording_timeout_occurred',
      'transcribe_audio_persistent',
      'copy_to_clipboard_and_paste',
      'complete_transcription_operation',
      'emit_timeout_completion',
    ]);
    expect(pasted()).toEqual(['Hello there.']);
    expect(bridge.argsOf('emit_timeout_completion')[0].result).toMatchObject({
      success: true,
      originalText: 'Hello there.',
      finalText: 'Hello there.',
      message: 'Timeout processing complete',
    });
  });

  it('in extended mode ends the recording after 120 s, not 30', async () => {
    const { whisperClient } = await warmClient();
    whisperClient.setExtendedRecordingMode(true);
    await whisperClient.startRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(whisperClient.isRecording()).toBe(true);
    await vi.advanceTimersByTimeAsync(90000);
    expect(whisperClient.isRecording()).toBe(false);
  });

  it('only ends the Record tab recording, which then gets its text without any paste', async () => {
    const { whisperClient, bridge } = await warmClient();
    const result = whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(30000);
    expect((await result)!.text).toBe('Hello there.');
    expect(bridge.count('recording_timeout_occurred')).toBe(0);
    expect(bridge.count('copy_to_clipboard_and_paste')).toBe(0);
  });

  it('closes the operation also when the recording had no text', async () => {
    const { whisperClient, bridge } = await warmClient();
    bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: '' }));
    await whisperClient.startRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(bridge.count('complete_transcription_operation')).toBe(1);
    expect(bridge.count('emit_timeout_completion')).toBe(0);
  });
});

describe('the speech settings', () => {
  it.each([
    ['1.5', 0.1],
    ['abc', 0.1],
    ['', 0.1],
    ['0', 0],
    ['1', 1],
    ['0.3', 0.3],
  ])('takes a stored temperature %j as %s', (stored, expected) => {
    const { whisperClient } = recordingFixture({ storage: createMemoryStorage({ selectedWhisperTemperature: stored }) });
    expect(whisperClient.getTemperature()).toBe(expected);
  });

  it('takes a stored model as it is and keeps the stored language flags of known codes', () => {
    const storage = createMemoryStorage({
      selectedWhisperModel: 'medium',
      whisper_language_preferences: JSON.stringify([
        { code: 'de', enabled: true },
        { code: 'en', enabled: false },
        { code: 'xx', enabled: true },
      ]),
    });
    const { whisperClient } = recordingFixture({ storage });
    expect(whisperClient.getModel()).toBe('medium');
    expect(whisperClient.getEnabledLanguageCodes()).toEqual(['nl', 'de']);
    expect(whisperClient.getAvailableLanguages()).toHaveLength(15);
  });

  it('refuses a temperature outside 0 to 1 and clears the caches on a change', async () => {
    const { whisperClient, bridge, storage } = recordingFixture();
    expect(whisperClient.switchWhisperTemperature(1.2)).toEqual({ success: false, error: 'Temperature must be between 0.0 and 1.0' });
    await whisperClient.transcribeAudio(speech());
    expect(whisperClient.switchWhisperModel('small')).toEqual({ success: true });
    expect(storage.getItem('selectedWhisperModel')).toBe('small');
    await whisperClient.transcribeAudio(speech());
    expect(bridge.argsOf('transcribe_audio_persistent').map((a) => a.modelName)).toEqual(['base', 'small']);
  });
});
