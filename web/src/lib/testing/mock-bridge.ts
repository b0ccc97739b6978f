// A back end for tests: every call is recorded, each command answers what the
// test set (a value, a thrown text, or a promise the test settles), and the
// test emits events to the page's subscribers.
import type { CallName, Invoke, Listen, Unlisten } from '../bridge';

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

const DEFAULT_ANSWERS: Partial<Record<CallName, Answer>> = {
  is_recording: () => false,
  check_recording_state: () => false,
  complete_transcription_operation: () => 'Operation completed',
  recording_timeout_occurred: () => 'Timeout processed',
  recording_stop_clicked: () => false,
  notify_dictation_end: () => true,
  reset_global_state: () => 'Global state reset',
  set_extended_recording_mode: (args) => `Extended recording mode: ${args.enabled}`,
  is_hotkey_registered: () => true,
  get_current_hotkey: () => ({ modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' }),
  preload_whisper_model: () => 'Model preloaded',
  transcribe_audio_persistent: () => JSON.stringify({ text: 'hello there', language: 'en' }),
  'plugin:dialog|confirm': () => false,
};

export function mockBridge() {
  const calls: Call[] = [];
  const answers = new Map<string, Answer>(Object.entries(DEFAULT_ANSWERS) as [string, Answer][]);
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  let listenFailure: ((event: string) => boolean) | undefined;

  const invoke = ((command: string, args?: Record<string, unknown>) => {
    const given = args ?? {};
    calls.push({ command, args: given });
    const answer = answers.get(command);
    try {
      return Promise.resolve(answer ? answer(given) : null);
    } catch (failure) {
      return Promise.reject(failure);
    }
  }) as Invoke;

  // A test may emit any payload, to see how the page copes with what it did not expect.
  const listen = (async (event: string, handler: (payload: unknown) => void): Promise<Unlisten> => {
    if (listenFailure?.(event)) throw new Error(`cannot listen to ${event}`);
    if (!listeners.has(event)) listeners.set(event, new Set());
    const wrapped = (payload: unknown) => handler(payload);
    listeners.get(event)!.add(wrapped);
    return () => {
      listeners.get(event)?.delete(wrapped);
    };
  }) as Listen;

  return {
    invoke,
    listen,
    calls,
    // The command answers this from now on; a thrown text is its error.
    answer(command: CallName, answer: Answer) {
      answers.set(command, answer);
    },
    // The command's calls wait from now on; the answer given settles the latest one.
    hold(command: CallName): (value?: unknown) => void {
      let settle: ((value: unknown) => void) | undefined;
      answers.set(
        command,
        () =>
          new Promise((r) => {
            settle = r;
          }),
      );
      return (value) => settle?.(value);
    },
    fail(command: CallName, text: string) {
      answers.set(command, () => {
        throw text;
      });
    },
    failListening(when: (event: string) => boolean) {
      listenFailure = when;
    },
    emit(event: string, payload: unknown = null) {
      for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
    },
    listenerCount: (event: string) => listeners.get(event)?.size ?? 0,
    names: () => calls.map((c) => c.command),
    count: (command: string) => calls.filter((c) => c.command === command).length,
    argsOf: (command: string) => calls.filter((c) => c.command === command).map((c) => c.args),
    clear() {
      calls.length = 0;
    },
  };
}

export type MockBridge = ReturnType<typeof mockBridge>;
