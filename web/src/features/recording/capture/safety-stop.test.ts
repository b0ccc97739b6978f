import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { warmCapture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the safety stop', () => {
  it('ends a hotkey recording after 30 s, reports it as the release and has its text pasted', async () => {
    const { whisperClient, bridge, pasted } = await warmCapture();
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
    const { whisperClient } = await warmCapture();
    whisperClient.setExtendedRecordingMode(true);
    await whisperClient.startRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(whisperClient.isRecording()).toBe(true);
    await vi.advanceTimersByTimeAsync(90000);
    expect(whisperClient.isRecording()).toBe(false);
  });

  it('only ends the Record tab recording, which then gets its text without any paste', async () => {
    const { whisperClient, bridge } = await warmCapture();
    const result = whisperClient.recordAndTranscribe();
    await vi.advanceTimersByTimeAsync(30000);
    expect((await result)!.text).toBe('Hello there.');
    expect(bridge.count('recording_timeout_occurred')).toBe(0);
    expect(bridge.count('copy_to_clipboard_and_paste')).toBe(0);
  });

  it('closes the operation also when the recording had no text', async () => {
    const { whisperClient, bridge } = await warmCapture();
    bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text: '' }));
    await whisperClient.startRecording();
    await vi.advanceTimersByTimeAsync(30000);
    expect(bridge.count('complete_transcription_operation')).toBe(1);
    expect(bridge.count('emit_timeout_completion')).toBe(0);
  });
});
