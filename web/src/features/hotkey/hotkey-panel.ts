// The hotkey section of the settings: the current hotkey as the back end
// keeps it, and changing or resetting it there.
import type { HotkeyConfig, Invoke } from '../../lib/bridge';
import { errorText } from '../../lib/errors';
import { createStore } from '../../lib/store';
import { DEFAULT_HOTKEY, toHotkeyConfig, type Combination } from './combination';

export function isHotkeyConfig(value: unknown): value is HotkeyConfig {
  const v = value as Partial<HotkeyConfig> | null;
  return (
    !!v &&
    typeof v === 'object' &&
    Array.isArray(v.modifiers) &&
    v.modifiers.every((m) => typeof m === 'string') &&
    typeof v.key === 'string' &&
    typeof v.display_name === 'string'
  );
}

export interface HotkeyPanelState {
  current: HotkeyConfig;
  updating: boolean;
  error: string;
}

export interface HotkeyPanelDeps {
  invoke: Invoke;
  // Told of every hotkey the back end now holds.
  onChange?(hotkey: HotkeyConfig): void;
  log?: (...args: unknown[]) => void;
}

export function createHotkeyPanel(deps: HotkeyPanelDeps) {
  const log = deps.log ?? console.log;
  const store = createStore<HotkeyPanelState>({ current: DEFAULT_HOTKEY, updating: false, error: '' });
  const adopt = (hotkey: HotkeyConfig) => {
    store.set({ current: hotkey });
    deps.onChange?.(hotkey);
  };

  async function change(run: () => Promise<boolean>, refused: string, unknown: string, next: HotkeyConfig): Promise<void> {
    store.set({ updating: true, error: '' });
    try {
      if (await run()) adopt(next);
      else store.set({ error: refused });
    } catch (failure) {
      store.set({ error: errorText(failure) ?? unknown });
    } finally {
      store.set({ updating: false });
    }
  }

  return {
    store,
    async load(): Promise<void> {
      try {
        const hotkey: unknown = await deps.invoke('get_current_hotkey');
        if (!isHotkeyConfig(hotkey)) throw new Error(`not a hotkey: ${JSON.stringify(hotkey)}`);
        adopt(hotkey);
      } catch (failure) {
        log('Failed to load current hotkey:', failure);
      }
    },
    apply: (combination: Combination) =>
      change(
        async () => (await deps.invoke('update_global_hotkey', { modifiers: combination.modifiers, key: combination.key })) === true,
        'Failed to register new hotkey - it may be in use by another application',
        'Unknown error occurred while updating hotkey',
        toHotkeyConfig(combination),
      ),
    reset: () =>
      change(
        async () => (await deps.invoke('reset_hotkey_to_default')) === true,
        'Failed to reset hotkey to default',
        'Unknown error occurred while resetting hotkey',
        DEFAULT_HOTKEY,
      ),
  };
}

export type HotkeyPanel = ReturnType<typeof createHotkeyPanel>;
