// The hotkey recorder: while it listens it takes every key press in the page
// as the recorded combination, checks it, and asks the back end whether a
// checked combination with a modifier can be registered.
import type { Invoke } from '../../lib/bridge';
import { errorText } from '../../lib/errors';
import { createStore } from '../../lib/store';
import {
  keyDisplayName,
  keyName,
  modifiersDisplayName,
  modifiersHeld,
  validateCombination,
  type Combination,
  type KeyEventLike,
  type Modifier,
} from './combination';

// The view puts the warning sign before every message.
export const IN_USE_WARNING = 'This hotkey is already in use by another application';

// The back end's conversion names a key it cannot register so.
const UNSUPPORTED_KEY = 'Unsupported key: ';
export const unsupportedKeyMessage = (key: string) =>
  `${keyDisplayName(key)} is not a supported key: use a letter A-Z, a digit 0-9, F1-F12, Space or an arrow key.`;

// A combination the window manager grabs for itself never reaches the page:
// only its modifiers arrive. With no key this long after the last press, the
// capture ends and says so.
export const NO_KEY_MS = 3000;
export const desktopKeptMessage = (modifiers: readonly Modifier[]) =>
  `Nothing came after ${modifiersDisplayName(modifiers)}: the desktop keeps that combination for itself. Choose another one.`;

// X's auto-repeat of a held letter arrives as a release and a press at once:
// the capture ends only when no press follows the last release this soon.
export const RELEASE_GRACE_MS = 80;

export interface RecorderState {
  modifiers: Modifier[];
  key: string;
  valid: boolean;
  message: string;
  // null until tested
  available: boolean | null;
  testing: boolean;
  listening: boolean;
  // Why the last capture ended with no key, "" when it did not.
  ended: string;
}

const idle = (): RecorderState => ({
  modifiers: [],
  key: '',
  valid: false,
  message: '',
  available: null,
  testing: false,
  listening: false,
  ended: '',
});

export interface KeyboardEventLike extends KeyEventLike {
  // The physical key ("KeyV", "ControlLeft"): what a release is matched by.
  code: string;
  // An auto-repeated press of a key already held.
  repeat?: boolean;
  preventDefault(): void;
  stopPropagation(): void;
}

export function createHotkeyRecorder(deps: { invoke: Invoke; log?: (...args: unknown[]) => void }) {
  const log = deps.log ?? console.log;
  const store = createStore<RecorderState>(idle());
  let testRun = 0;
  // The keys down while listening, by their codes. On X11 the release of Ctrl
  // or Alt still carries that modifier's flag, so the flags cannot tell when
  // the last key went up.
  const held = new Set<string>();
  let ending: ReturnType<typeof setTimeout> | undefined;
  // The key last released and when: a press of it right after is X's auto-repeat.
  let released = { code: '', at: -Infinity };
  let waitingForKey: ReturnType<typeof setTimeout> | undefined;
  const keepListening = () => {
    clearTimeout(ending);
    ending = undefined;
    clearTimeout(waitingForKey);
    waitingForKey = undefined;
  };
  const awaitKey = () => {
    waitingForKey = setTimeout(() => {
      waitingForKey = undefined;
      const { modifiers, key, listening } = store.get();
      if (!listening || key) return;
      testRun++;
      store.set({ ...idle(), ended: desktopKeptMessage(modifiers) });
    }, NO_KEY_MS);
  };

  async function testAvailability(combination: Combination): Promise<void> {
    const run = ++testRun;
    store.set({ testing: true, available: null });
    let available = false;
    let warning = '';
    try {
      available = (await deps.invoke('test_hotkey_availability', { modifiers: combination.modifiers, key: combination.key })) === true;
    } catch (failure) {
      log('❌ Hotkey availability test failed:', failure);
      if (run !== testRun) return;
      // Not a question of another program: the key cannot be registered at all.
      if ((errorText(failure) ?? '').startsWith(UNSUPPORTED_KEY)) {
        store.set({ testing: false, available: null, valid: false, message: unsupportedKeyMessage(combination.key) });
        return;
      }
      warning = IN_USE_WARNING;
    }
    if (run !== testRun) return;
    store.set((s) => ({ testing: false, available, message: warning ? [s.message, warning].filter(Boolean).join(' ') : s.message }));
  }

  // Makes the combination the recorded one and checks it.
  function record(combination: Combination): void {
    const validation = validateCombination(combination);
    testRun++;
    store.set({ ...combination, ...validation, available: null, testing: false, ended: '' });
    if (validation.valid && combination.key && combination.modifiers.length > 0) void testAvailability(combination);
  }

  return {
    store,
    startListening: () => {
      held.clear();
      keepListening();
      store.set({ listening: true, ended: '' });
    },
    stopListening: () => {
      keepListening();
      store.set({ listening: false });
    },
    record,
    // Clears the recording and stops listening.
    clear: () => {
      testRun++;
      keepListening();
      store.set(idle());
    },
    onKeyDown(event: KeyboardEventLike): void {
      if (!store.get().listening) return;
      event.preventDefault();
      event.stopPropagation();
      keepListening();
      held.add(event.code);
      // A repeat is the same key still down: after the modifiers went up it
      // would record the letter alone.
      const repeated = event.repeat || (released.code === event.code && Date.now() - released.at < RELEASE_GRACE_MS);
      if (repeated) return;
      const combination = { modifiers: modifiersHeld(event), key: keyName(event) };
      record(combination);
      if (!combination.key && combination.modifiers.length > 0) awaitKey();
    },
    // Releasing the last key held, in whatever order, ends the capture once a key was recorded.
    onKeyUp(event: KeyboardEventLike): void {
      const state = store.get();
      if (!state.listening) return;
      event.preventDefault();
      held.delete(event.code);
      released = { code: event.code, at: Date.now() };
      if (held.size > 0 || !state.key) return;
      keepListening();
      ending = setTimeout(() => {
        ending = undefined;
        if (held.size === 0) store.set({ listening: false });
      }, RELEASE_GRACE_MS);
    },
  };
}

export type HotkeyRecorder = ReturnType<typeof createHotkeyRecorder>;
