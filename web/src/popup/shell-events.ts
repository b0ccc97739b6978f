// The shell's global script object as the recording indicator uses it, and the
// three subscriptions it makes when the object exists. This program's shell
// never injects the object, so the indicator normally runs in fallback mode.
export interface PopupShellApi {
  event?: {
    listen?: (name: string, handler: (event: unknown) => void) => unknown;
  };
  window?: {
    onCloseRequested?: (handler: () => void) => unknown;
  };
}

declare global {
  interface Window {
    __DORVALINT__?: PopupShellApi;
  }
}

export interface RecordingStatePayload {
  isRecording?: unknown;
  error?: unknown;
}

export interface PopupCommandPayload {
  type?: unknown;
  message?: unknown;
}

export interface PopupListener {
  applyRecordingState(payload: RecordingStatePayload): void;
  applyCommand(payload: PopupCommandPayload): void;
  cleanup(): void;
}

// An event arrives either as { event, payload } or as the payload itself;
// anything that is not an object reads as an empty one.
export function payloadOf(event: unknown): Record<string, unknown> {
  const payload = event && typeof event === 'object' && 'payload' in event ? (event as { payload: unknown }).payload : event;
  return payload && typeof payload === 'object' ? (payload as Record<string, unknown>) : {};
}

// A subscription that fails, at once or later, is logged and left out.
function subscribe(what: string, register: () => unknown): void {
  try {
    Promise.resolve(register()).catch((error: unknown) => {
      console.warn('⚠️ Could not listen to ' + what + ':', error);
    });
  } catch (error) {
    console.warn('⚠️ Could not listen to ' + what + ':', error);
  }
}

export function listenToShell(listener: PopupListener): void {
  const shellApi = window.__DORVALINT__;
  const listen = shellApi?.event?.listen;
  if (!shellApi || typeof listen !== 'function') {
    console.warn('⚠️ Shell API not available - popup running in fallback mode');
    return;
  }
  console.log('📡 Setting up shell event listeners');
  const events = shellApi.event;
  subscribe('recording-state', () =>
    listen.call(events, 'recording-state', (event) => {
      const payload = payloadOf(event);
      console.log('📡 Received recording-state event:', payload);
      listener.applyRecordingState(payload);
    }),
  );
  subscribe('popup-command', () =>
    listen.call(events, 'popup-command', (event) => {
      const payload = payloadOf(event);
      console.log('📡 Received popup-command event:', payload);
      listener.applyCommand(payload);
    }),
  );
  const windowApi = shellApi.window;
  const onCloseRequested = windowApi?.onCloseRequested;
  if (typeof onCloseRequested === 'function') {
    subscribe('close requests', () =>
      onCloseRequested.call(windowApi, () => {
        console.log('🔒 Popup close requested');
        listener.cleanup();
      }),
    );
  }
}
