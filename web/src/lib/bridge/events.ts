// Every event the back end sends to the pages, with its payload. The back
// end keeps the same names in one header; a contract test compares the two.
import type { JsonValue } from './commands';

export interface MonitorChangeEvent {
  previous_count?: number;
  current_count?: number;
  change_type?: string;
  needs_restart?: boolean;
  restart_reason?: string | null;
}

export interface RestartNotice {
  title?: string;
  message?: string;
}

export interface RecordingStateEvent {
  isRecording: boolean;
  timestamp: number;
}

export interface BackendEvents {
  'start-recording': null;
  'stop-and-paste': null;
  'activate-aggressive-polling': null;
  'emergency-transcription-needed': null;
  // What the page passed to "emit_timeout_completion".
  'timeout-completion': JsonValue;
  'navigate-to-settings': null;
  'single-instance-notification': string;
  'monitor-change': MonitorChangeEvent | null;
  'restart-notification': RestartNotice | null;
  'emergency-transcription-trigger': null;
  // For the recording popups.
  'recording-state': RecordingStateEvent;
}

export type EventName = keyof BackendEvents;
export type EventPayload<K extends EventName> = BackendEvents[K];
