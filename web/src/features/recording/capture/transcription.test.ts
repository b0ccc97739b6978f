import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { tone, wavRecording } from '../../../lib/testing/fake-audio';
import { speech } from '../../../lib/testing/fake-media';
import { DEFAULT_NOISE_REDUCTION_SETTINGS } from '../noise/noise-reducer';
import { recordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const bytesOf = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());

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
    const answer = bridge.hold('transcribe_audio_persistent');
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
