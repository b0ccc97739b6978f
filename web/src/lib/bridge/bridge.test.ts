import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from './bridge';

describe('invoke', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('rejects with a plain text in a window without the bridge', async () => {
    await expect(invoke('is_recording')).rejects.toBe('The back-end bridge is not available in this window');
  });

  it('hands the shell the command with its arguments, an empty object when it takes none', async () => {
    const calls: [string, unknown][] = [];
    vi.stubGlobal('window', {
      __DORVALINT_BRIDGE__: {
        invoke: async (name: string, args: unknown) => {
          calls.push([name, args]);
          return null;
        },
        listen: () => () => {},
      },
    });
    await invoke('cleanup_popups');
    await invoke('show_recording_popup', { x: 3, y: 4, isRecording: true });
    expect(calls).toEqual([
      ['cleanup_popups', {}],
      ['show_recording_popup', { x: 3, y: 4, isRecording: true }],
    ]);
  });
});

// Never run: the type check refuses calls that do not fit the command table.
export function callsTheTableRefuses() {
  // @ts-expect-error the text to paste is required
  void invoke('copy_to_clipboard_and_paste');
  // @ts-expect-error "enabled" is a boolean, not a text
  void invoke('set_extended_recording_mode', { enabled: 'true' });
  // @ts-expect-error names match exactly
  void invoke('Show_Main_Window');
  const answer: Promise<[number, number]> = invoke('get_feedback_rate_limit_status');
  return answer;
}
