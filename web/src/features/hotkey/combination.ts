// A key combination as the hotkey recorder takes it from key presses, checks
// it and names it.
import type { HotkeyConfig } from '../../lib/bridge';

export type Modifier = 'ctrl' | 'alt' | 'shift' | 'meta';
export const MODIFIER_ORDER: readonly Modifier[] = ['ctrl', 'alt', 'shift', 'meta'];

export interface Combination {
  modifiers: Modifier[];
  key: string;
}

export const DEFAULT_HOTKEY: HotkeyConfig = { modifiers: ['ctrl', 'alt'], key: 'v', display_name: 'Ctrl+Alt+V' };

export interface KeyEventLike {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export function modifiersHeld(event: KeyEventLike): Modifier[] {
  const held = { ctrl: event.ctrlKey, alt: event.altKey, shift: event.shiftKey, meta: event.metaKey };
  return MODIFIER_ORDER.filter((m) => held[m]);
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta']);
const NAMED_KEYS: Record<string, string> = { ' ': 'space', ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right' };

// The pressed key's name, or "" for a modifier key on its own.
export function keyName(event: Pick<KeyEventLike, 'key'>): string {
  if (MODIFIER_KEYS.has(event.key)) return '';
  return NAMED_KEYS[event.key] ?? event.key.toLowerCase();
}

// On Linux desktops the logo key is Super.
const MODIFIER_NAMES: Record<string, string> = { ctrl: 'Ctrl', alt: 'Alt', shift: 'Shift', meta: 'Super' };

export const keyDisplayName = (key: string) => (key === 'space' ? 'Space' : key.toUpperCase());

export function modifiersDisplayName(modifiers: readonly Modifier[]): string {
  return modifiers.map((m) => MODIFIER_NAMES[m] ?? m).join('+');
}

export function displayName({ modifiers, key }: Combination): string {
  return [modifiersDisplayName(modifiers), ...(key ? [keyDisplayName(key)] : [])].filter(Boolean).join('+');
}

// Compared without letter case: a key's display name is upper case ("DELETE").
const SYSTEM_SHORTCUTS = new Set(['ctrl+shift+v', 'ctrl+alt+delete', 'ctrl+alt+f4', 'alt+f4', 'super+l']);

export interface Validation {
  valid: boolean;
  message: string;
}

export function validateCombination(combination: Combination): Validation {
  if (!combination.key) return { valid: true, message: '' };
  // A function key alone is refused too: a combination without a modifier is
  // never tested, so it could never be applied.
  if (combination.modifiers.length === 0) {
    return { valid: false, message: 'At least one modifier key (Ctrl, Alt, Shift or Super) is required for safety' };
  }
  // Shift alone with a key that types would take every capital letter (every "!") from every program.
  const types = combination.key.length === 1 || combination.key === 'space';
  if (types && combination.modifiers.length === 1 && combination.modifiers[0] === 'shift') {
    return { valid: false, message: 'Shift alone is not enough for safety: add Ctrl, Alt or Super' };
  }
  const name = displayName(combination);
  if (SYSTEM_SHORTCUTS.has(name.toLowerCase())) return { valid: false, message: `${name} conflicts with system shortcuts` };
  return { valid: true, message: '' };
}

export function toHotkeyConfig(combination: Combination): HotkeyConfig {
  return { modifiers: [...combination.modifiers], key: combination.key, display_name: displayName(combination) };
}
