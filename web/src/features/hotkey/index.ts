// The global hotkey as the settings edit it: the recorder that takes a new
// combination from key presses, and the panel that changes it in the back end.
export { DEFAULT_HOTKEY, displayName, keyName, modifiersHeld, toHotkeyConfig, validateCombination, type Combination, type Modifier } from './combination';
export { createHotkeyRecorder, IN_USE_WARNING, type HotkeyRecorder, type RecorderState } from './hotkey-recorder';
export { createHotkeyPanel, isHotkeyConfig, type HotkeyPanel } from './hotkey-panel';
export { HotkeyConfiguration } from './components/HotkeyConfiguration';
