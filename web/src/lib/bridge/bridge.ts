// The page's way to the back end: commands, events and the shell's own
// operations ("plugin:dialog|open", "plugin:fs|write_text_file", ...).
// The shell injects `window.__DORVALINT_BRIDGE__` before the page's scripts run;
// calls made before its channel is up are queued there.
import type { ArgsParameter, CallName, CallResult } from './commands';
import type { EventName, EventPayload } from './events';

export type Unlisten = () => void;

// Something the shell found at start that the user must learn of (settings
// that cannot be kept, for one).
export interface StartupNotice {
  message: string;
  type: 'success' | 'error' | 'info';
}

interface InjectedBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
  startupNotices(): readonly StartupNotice[];
}

declare global {
  interface Window {
    __DORVALINT_BRIDGE__?: InjectedBridge;
  }
}

function injected(): InjectedBridge {
  const bridge = typeof window !== 'undefined' ? window.__DORVALINT_BRIDGE__ : undefined;
  if (!bridge) throw new Error('The back-end bridge is not available in this window');
  return bridge;
}

export function hasBridge(): boolean {
  return typeof window !== 'undefined' && !!window.__DORVALINT_BRIDGE__;
}

// Resolves with the command's JSON value; rejects with its plain error text.
export function invoke<K extends CallName>(command: K, ...[args]: ArgsParameter<K>): Promise<CallResult<K>> {
  try {
    return injected().invoke(command, args ?? {}) as Promise<CallResult<K>>;
  } catch (error) {
    return Promise.reject(error instanceof Error ? error.message : String(error));
  }
}

// The shape of `invoke`, for modules that take the bridge as an argument.
export type Invoke = typeof invoke;

// Subscribes to a back-end event; the returned function unsubscribes.
export async function listen<K extends EventName>(event: K, handler: (payload: EventPayload<K>) => void): Promise<Unlisten> {
  return injected().listen(event, (payload) => handler(payload as EventPayload<K>));
}

// The shape of `listen`, for modules that take the bridge as an argument.
export type Listen = typeof listen;

// The shell's notices from the start of this run; none outside the program.
export function startupNotices(): readonly StartupNotice[] {
  return hasBridge() ? injected().startupNotices() : [];
}
