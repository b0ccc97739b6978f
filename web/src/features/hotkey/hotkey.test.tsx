// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import type { Invoke } from '../../lib/bridge';
import { displayName, validateCombination, type Combination } from './combination';
import { HotkeyConfiguration } from './components/HotkeyConfiguration';
import { createHotkeyPanel } from './hotkey-panel';
import { NO_KEY_MS, RELEASE_GRACE_MS } from './hotkey-recorder';

// A back end that answers the hotkey commands from a table and records each call.
function backEnd(answers: Record<string, (args: Record<string, unknown>) => unknown>) {
  const calls: [string, unknown][] = [];
  const invoke = ((command: string, args: Record<string, unknown> = {}) => {
    calls.push([command, args]);
    const answer = answers[command];
    if (!answer) return Promise.reject(`no answer for ${command}`);
    try {
      return Promise.resolve(answer(args));
    } catch (failure) {
      return Promise.reject(failure);
    }
  }) as unknown as Invoke;
  return { invoke, calls, tested: () => calls.filter(([c]) => c === 'test_hotkey_availability').map(([, a]) => a) };
}

const current = { modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' };

async function showPanel(answers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const back = backEnd({ get_current_hotkey: () => current, ...answers });
  const panel = createHotkeyPanel({ invoke: back.invoke, log: () => {} });
  render(<HotkeyConfiguration panel={panel} invoke={back.invoke} registered />);
  await act(async () => {});
  return { back, panel };
}

const recorded = (name: string) => screen.getByText(name, { selector: 'kbd' });
type Mods = Partial<Record<'ctrlKey' | 'altKey' | 'shiftKey' | 'metaKey', boolean>>;
// The physical key the engine reports with each event.
const CODES: Record<string, string> = { Control: 'ControlLeft', Alt: 'AltLeft', Shift: 'ShiftLeft', Meta: 'MetaLeft', ' ': 'Space' };
const codeOf = (key: string) => CODES[key] ?? (key.length === 1 ? `Key${key.toUpperCase()}` : key);
const press = (key: string, mods: Mods = {}) => fireEvent.keyDown(document, { key, code: codeOf(key), ...mods });
const release = (key: string, mods: Mods = {}) => fireEvent.keyUp(document, { key, code: codeOf(key), ...mods });
const listening = () => screen.queryByText('Press your desired key combination...') !== null;
// Past the time in which an auto-repeat's press follows its release.
const settle = () =>
  act(async () => {
    await new Promise((r) => setTimeout(r, RELEASE_GRACE_MS + 30));
  });

async function startRecording() {
  fireEvent.click(screen.getByText('🎯 Record New Hotkey'));
  expect(screen.getByText('Press your desired key combination...')).toBeInTheDocument();
}

describe('hotkey combinations', () => {
  it.each<[Combination, boolean, string, string]>([
    [{ modifiers: [], key: '' }, true, '', ''],
    [{ modifiers: [], key: 'r' }, false, 'R', 'At least one modifier key (Ctrl, Alt, Shift or Super) is required for safety'],
    [{ modifiers: [], key: 'f5' }, false, 'F5', 'At least one modifier key (Ctrl, Alt, Shift or Super) is required for safety'],
    [{ modifiers: ['ctrl', 'shift'], key: 'v' }, false, 'Ctrl+Shift+V', 'Ctrl+Shift+V conflicts with system shortcuts'],
    [{ modifiers: ['ctrl', 'alt'], key: 'delete' }, false, 'Ctrl+Alt+DELETE', 'Ctrl+Alt+DELETE conflicts with system shortcuts'],
    [{ modifiers: ['ctrl', 'alt'], key: 'f4' }, false, 'Ctrl+Alt+F4', 'Ctrl+Alt+F4 conflicts with system shortcuts'],
    [{ modifiers: ['alt'], key: 'f4' }, false, 'Alt+F4', 'Alt+F4 conflicts with system shortcuts'],
    [{ modifiers: ['meta'], key: 'l' }, false, 'Super+L', 'Super+L conflicts with system shortcuts'],
    [{ modifiers: ['ctrl', 'meta'], key: 'r' }, true, 'Ctrl+Super+R', ''],
    [{ modifiers: ['ctrl', 'alt'], key: 'space' }, true, 'Ctrl+Alt+Space', ''],
    [{ modifiers: ['shift'], key: 'up' }, true, 'Shift+UP', ''],
    [{ modifiers: ['shift'], key: 'a' }, false, 'Shift+A', 'Shift alone is not enough for safety: add Ctrl, Alt or Super'],
    [{ modifiers: ['shift'], key: '1' }, false, 'Shift+1', 'Shift alone is not enough for safety: add Ctrl, Alt or Super'],
    [{ modifiers: ['shift'], key: 'space' }, false, 'Shift+Space', 'Shift alone is not enough for safety: add Ctrl, Alt or Super'],
    [{ modifiers: ['shift'], key: 'f5' }, true, 'Shift+F5', ''],
    [{ modifiers: ['ctrl', 'shift'], key: 'a' }, true, 'Ctrl+Shift+A', ''],
  ])('%j: valid %s, named %s', (combination, valid, name, message) => {
    expect(displayName(combination)).toBe(name);
    expect(validateCombination(combination)).toEqual({ valid, message });
  });
});

describe('the hotkey recorder', () => {
  it('takes Ctrl, Alt, R; keeps listening while modifiers are held; tests and applies it', async () => {
    const { back } = await showPanel({ test_hotkey_availability: () => true, update_global_hotkey: () => true });
    await startRecording();
    press('Control', { ctrlKey: true });
    press('Alt', { ctrlKey: true, altKey: true });
    press('r', { ctrlKey: true, altKey: true });
    release('r', { ctrlKey: true, altKey: true });
    await settle();
    expect(screen.getByText('Press your desired key combination...')).toBeInTheDocument();
    release('Alt', { ctrlKey: true });
    release('Control');
    await settle();
    expect(screen.queryByText('Press your desired key combination...')).toBeNull();
    await act(async () => {});
    expect(recorded('Ctrl+Alt+R')).toHaveClass('key-valid');
    expect(screen.getByText('✅ Available')).toBeInTheDocument();
    expect(back.tested()).toEqual([{ modifiers: ['ctrl', 'alt'], key: 'r' }]);
    await act(async () => {
      fireEvent.click(screen.getByText('Apply Hotkey'));
    });
    expect(back.calls.at(-1)).toEqual(['update_global_hotkey', { modifiers: ['ctrl', 'alt'], key: 'r' }]);
    expect(recorded('Ctrl+Alt+R')).toBeInTheDocument(); // now the current hotkey
    expect(screen.queryByText('Recorded:')).toBeNull();
    expect(screen.getByText('Reset to Default (Ctrl+Alt+V)')).toBeEnabled();
  });

  // On X11 a key's release carries the flags of the modifiers held just
  // before it, its own included: Alt's release still says Alt.
  it.each<[string, [string, Mods][]]>([
    [
      'the letter first, then Alt, then Ctrl',
      [
        ['r', { ctrlKey: true, altKey: true }],
        ['Alt', { ctrlKey: true, altKey: true }],
        ['Control', { ctrlKey: true }],
      ],
    ],
    [
      'the letter first, then Ctrl, then Alt',
      [
        ['r', { ctrlKey: true, altKey: true }],
        ['Control', { ctrlKey: true, altKey: true }],
        ['Alt', { altKey: true }],
      ],
    ],
    [
      'the modifiers first, then the letter',
      [
        ['Control', { ctrlKey: true, altKey: true }],
        ['Alt', { altKey: true }],
        ['r', {}],
      ],
    ],
  ])('ends the capture of Ctrl+Alt+R when its last key is released: %s', async (_, releases) => {
    await showPanel({ test_hotkey_availability: () => true });
    await startRecording();
    press('Control', { ctrlKey: true });
    press('Alt', { ctrlKey: true, altKey: true });
    press('r', { ctrlKey: true, altKey: true });
    // Auto-repeat sends the letter's press again while it is held.
    fireEvent.keyDown(document, { key: 'r', code: 'KeyR', ctrlKey: true, altKey: true, repeat: true });
    for (const [i, [key, mods]] of releases.entries()) {
      expect(listening()).toBe(true);
      release(key, mods);
      await settle();
      expect(listening()).toBe(i < releases.length - 1);
    }
    expect(recorded('Ctrl+Alt+R')).toHaveClass('key-valid');
  });

  // X repeats a held key as a release and a press at once; the letter still
  // held after the modifiers went up neither ends the capture nor becomes the combination.
  it('keeps listening through the auto-repeat of a letter held after the modifiers are up', async () => {
    await showPanel({ test_hotkey_availability: () => true });
    await startRecording();
    press('Control', { ctrlKey: true });
    press('Alt', { ctrlKey: true, altKey: true });
    press('r', { ctrlKey: true, altKey: true });
    release('Control', { ctrlKey: true, altKey: true });
    release('Alt', { altKey: true });
    // The web engine passes them on as a plain release and press.
    for (let i = 0; i < 3; i++) {
      release('r');
      press('r');
    }
    await settle();
    expect(listening()).toBe(true);
    expect(recorded('Ctrl+Alt+R')).toHaveClass('key-valid');
    release('r');
    await settle();
    expect(listening()).toBe(false);
  });

  it('stops the page from acting on the keys it takes, and only while listening', async () => {
    await showPanel({ test_hotkey_availability: () => true });
    const outside = vi.fn();
    document.addEventListener('keydown', outside);
    press('x', { ctrlKey: true });
    await startRecording();
    const event = new KeyboardEvent('keydown', { key: 'x', ctrlKey: true, cancelable: true, bubbles: true });
    document.body.dispatchEvent(event);
    document.removeEventListener('keydown', outside);
    expect(event.defaultPrevented).toBe(true);
    expect(outside).toHaveBeenCalledTimes(1);
  });

  it('refuses Ctrl+Shift+V without asking the back end', async () => {
    const { back } = await showPanel({ test_hotkey_availability: () => true });
    await startRecording();
    press('V', { ctrlKey: true, shiftKey: true });
    await act(async () => {});
    expect(screen.getByText('⚠️ Ctrl+Shift+V conflicts with system shortcuts')).toBeInTheDocument();
    expect(recorded('Ctrl+Shift+V')).toHaveClass('key-invalid');
    expect(screen.getByText('Apply Hotkey')).toBeDisabled();
    expect(back.tested()).toEqual([]);
  });

  it('refuses F5 alone at capture, saying why, and neither tests nor applies it; Shift+F5 is tested', async () => {
    const { back } = await showPanel({ test_hotkey_availability: () => true });
    await startRecording();
    press('F5');
    await act(async () => {});
    expect(recorded('F5')).toHaveClass('key-invalid');
    expect(screen.getByText('⚠️ At least one modifier key (Ctrl, Alt, Shift or Super) is required for safety')).toBeInTheDocument();
    expect(screen.getByText('Apply Hotkey')).toBeDisabled();
    expect(back.tested()).toEqual([]);
    press('F5', { shiftKey: true });
    await act(async () => {});
    expect(back.tested()).toEqual([{ modifiers: ['shift'], key: 'f5' }]);
    expect(screen.getByText('Apply Hotkey')).toBeEnabled();
  });

  it('asks for a modifier when a plain key is pressed', async () => {
    await showPanel();
    await startRecording();
    press('q');
    expect(screen.getByText('⚠️ At least one modifier key (Ctrl, Alt, Shift or Super) is required for safety')).toBeInTheDocument();
  });

  it('names the space bar and the arrow keys', async () => {
    await showPanel({ test_hotkey_availability: () => true });
    await startRecording();
    press(' ', { ctrlKey: true, altKey: true });
    expect(recorded('Ctrl+Alt+Space')).toBeInTheDocument();
    press('ArrowLeft', { altKey: true });
    expect(recorded('Alt+LEFT')).toBeInTheDocument();
  });

  it.each([
    ['in use', () => false, '❌ In Use', null],
    [
      'a failing test',
      () => {
        throw 'grab failed';
      },
      '❌ In Use',
      '⚠️ This hotkey is already in use by another application',
    ],
  ])('shows a combination %s as not applicable', async (_, answer, badge, warning) => {
    await showPanel({ test_hotkey_availability: answer });
    fireEvent.click(screen.getByText('Ctrl+Alt+S'));
    await act(async () => {});
    expect(screen.getByText(badge)).toBeInTheDocument();
    if (warning) expect(screen.getByText(warning)).toBeInTheDocument();
    expect(screen.getByText('Apply Hotkey')).toBeDisabled();
  });

  // The back end's conversion refuses keys it cannot register: no other program is to blame.
  it.each<[string, Mods, string, string]>([
    ['Home', { ctrlKey: true, altKey: true }, 'Ctrl+Alt+HOME', 'HOME'],
    ['-', { ctrlKey: true, altKey: true }, 'Ctrl+Alt+-', '-'],
    ['PageDown', { shiftKey: true }, 'Shift+PAGEDOWN', 'PAGEDOWN'],
  ])('says that the key of %s is not supported, and which keys are', async (key, mods, name, shownKey) => {
    const { back } = await showPanel({
      test_hotkey_availability: (args) => {
        throw `Unsupported key: ${String(args.key)}`;
      },
    });
    await startRecording();
    press(key, mods);
    await act(async () => {});
    expect(back.tested()).toHaveLength(1);
    expect(recorded(name)).toHaveClass('key-invalid');
    expect(screen.getByText(`⚠️ ${shownKey} is not a supported key: use a letter A-Z, a digit 0-9, F1-F12, Space or an arrow key.`)).toBeInTheDocument();
    expect(screen.queryByText('❌ In Use')).toBeNull();
    expect(screen.queryByText(/already in use/)).toBeNull();
    expect(screen.getByText('Apply Hotkey')).toBeDisabled();
  });

  // The window manager grabs some combinations for itself: only their modifiers reach the page.
  it('ends a capture that got only modifiers after a while, saying the desktop keeps the combination', async () => {
    vi.useFakeTimers();
    try {
      await showPanel({ test_hotkey_availability: () => true });
      await startRecording();
      press('Control', { ctrlKey: true });
      press('Alt', { ctrlKey: true, altKey: true });
      release('Alt', { ctrlKey: true, altKey: true });
      release('Control', { ctrlKey: true });
      expect(recorded('Ctrl+Alt')).toBeInTheDocument();
      act(() => {
        vi.advanceTimersByTime(NO_KEY_MS - 100);
      });
      expect(listening()).toBe(true);
      act(() => {
        vi.advanceTimersByTime(100);
      });
      expect(listening()).toBe(false);
      expect(screen.queryByText('Recorded:')).toBeNull();
      expect(screen.getByText('⚠️ Nothing came after Ctrl+Alt: the desktop keeps that combination for itself. Choose another one.')).toBeInTheDocument();

      // A key that arrives in time is recorded as ever, and the next capture starts afresh.
      await startRecording();
      expect(screen.queryByText(/Nothing came after/)).toBeNull();
      press('Control', { ctrlKey: true });
      act(() => {
        vi.advanceTimersByTime(NO_KEY_MS - 100);
      });
      press('r', { ctrlKey: true });
      act(() => {
        vi.advanceTimersByTime(NO_KEY_MS * 2);
      });
      expect(listening()).toBe(true);
      expect(recorded('Ctrl+R')).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['refused', () => false, '⚠️ Failed to register new hotkey - it may be in use by another application'],
    [
      'rejected with a text',
      () => {
        throw 'Failed to register new hotkey: taken';
      },
      '⚠️ Failed to register new hotkey: taken',
    ],
    [
      'rejected without a text',
      () => {
        throw '';
      },
      '⚠️ Unknown error occurred while updating hotkey',
    ],
  ])('keeps the current hotkey when the update is %s', async (_, answer, shown) => {
    await showPanel({ test_hotkey_availability: () => true, update_global_hotkey: answer });
    fireEvent.click(screen.getByText('Ctrl+Alt+R'));
    await act(async () => {});
    await act(async () => {
      fireEvent.click(screen.getByText('Apply Hotkey'));
    });
    expect(screen.getByText(shown)).toBeInTheDocument();
    expect(recorded('Ctrl+Alt+V')).toBeInTheDocument();
  });

  it('resets to the default and shows a refused reset', async () => {
    const back = backEnd({
      get_current_hotkey: () => ({ modifiers: ['ctrl', 'shift'], key: 'r', display_name: 'Ctrl+Shift+R' }),
      reset_hotkey_to_default: () => false,
    });
    const panel = createHotkeyPanel({ invoke: back.invoke });
    render(<HotkeyConfiguration panel={panel} invoke={back.invoke} registered={false} />);
    await act(async () => {});
    expect(screen.getByText('✗ Hotkey is not registered')).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByText('Reset to Default (Ctrl+Alt+V)'));
    });
    expect(screen.getByText('⚠️ Failed to reset hotkey to default')).toBeInTheDocument();
    expect(panel.store.get().current.display_name).toBe('Ctrl+Shift+R');
  });
});
