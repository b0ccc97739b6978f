// The spoken commands that manage triggers, recognised on the whole text.

export type VoiceCommand =
  | { action: 'add'; keyword: string; replacement: string }
  | { action: 'delete' | 'enable' | 'disable'; keyword: string; replacement?: undefined }
  | { action: 'list'; keyword?: undefined; replacement?: undefined };

const ADD = /^add (?:trigger|plov) ([\s\S]+?) equals ([\s\S]+)$/;
const ONE_WORD = /^(delete|enable|disable) (?:trigger|plov) ([a-z0-9_]+)$/;
const LIST = /^list (?:triggers|plovs)$/;
// The clean-up ends every transcript with a sentence mark; the command is
// what was said before it, and a replacement added by voice never keeps it.
const FINAL_MARK = /\s*[.!?]$/;

export function parseVoiceCommand(text: string): VoiceCommand | undefined {
  const spoken = text.toLowerCase().trim().replace(FINAL_MARK, '');
  const add = ADD.exec(spoken);
  if (add) return { action: 'add', keyword: add[1].trim(), replacement: add[2].trim() };
  const single = ONE_WORD.exec(spoken);
  if (single) return { action: single[1] as 'delete' | 'enable' | 'disable', keyword: single[2] };
  if (LIST.test(spoken)) return { action: 'list' };
  return undefined;
}
