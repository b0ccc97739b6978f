// The page's confirmation question, asked through the shell's own dialog.
// The shell answers it asynchronously and the page keeps running meanwhile, so
// hotkey events are not held up behind an open question (as they would be
// behind window.confirm).
import type { Invoke } from './bridge';

export function confirmDialog(invoke: Invoke, message: string, title = 'Dorvalint'): Promise<boolean> {
  return invoke('plugin:dialog|confirm', { title, message }).then((answer) => answer === true);
}
