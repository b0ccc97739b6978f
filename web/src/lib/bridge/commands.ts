// Every command the back end answers, with the keys of its argument object
// and the JSON value it resolves with. A failing command rejects with its
// plain error text instead. An optional key may also be null, which the back
// end reads as "not given".

// The hotkey as the back end keeps it.
export interface HotkeyConfig {
  modifiers: string[];
  key: string;
  display_name: string;
}

// What the feedback form sends.
export interface FeedbackData {
  name: string | null;
  email: string | null;
  feedback_type: string;
  rating: number;
  message: string;
  app_version: string;
  timestamp: string;
}

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

// A recording's container bytes. The bridge carries them as binary; a list of
// numbers 0 to 255 is taken too.
export type ByteList = Uint8Array | number[];

type NoArgs = Record<string, never>;
type Optional<T> = T | null;

interface Command<Args, Result> {
  args: Args;
  result: Result;
}

export interface BackendCommands {
  // Recording and the transcription operation
  is_recording: Command<NoArgs, boolean>;
  get_recording_state: Command<NoArgs, 'recording' | 'idle'>;
  start_recording_manually: Command<NoArgs, null>;
  stop_recording_and_paste: Command<NoArgs, null>;
  check_recording_state: Command<NoArgs, boolean>;
  reset_global_state: Command<NoArgs, string>;
  check_transcription_needed: Command<NoArgs, boolean>;
  complete_transcription_operation: Command<NoArgs, string>;
  recording_timeout_occurred: Command<NoArgs, string>;
  recording_stop_clicked: Command<NoArgs, boolean>;
  emit_timeout_completion: Command<{ result: JsonValue }, null>;
  set_extended_recording_mode: Command<{ enabled: boolean }, string>;
  debug_test_backend_communication: Command<NoArgs, string>;
  trigger_frontend_transcription: Command<NoArgs, string>;
  store_recording_audio_data: Command<{ audioData: ByteList }, null>;
  clear_stored_audio_data: Command<NoArgs, null>;
  // The page's notice about how a dictation ended, shown as a desktop
  // notification while the main window is not seen; true when it was.
  notify_dictation_end: Command<{ message: string }, boolean>;
  execute_backend_transcription_with_stored_audio: Command<
    {
      modelName?: Optional<string>;
      language?: Optional<string>;
      textToInject?: Optional<string>;
      temperature?: Optional<number>;
    },
    string
  >;

  // Hotkey
  get_current_hotkey: Command<NoArgs, HotkeyConfig>;
  test_hotkey_availability: Command<{ modifiers: string[]; key: string }, boolean>;
  update_global_hotkey: Command<{ modifiers: string[]; key: string }, true>;
  reset_hotkey_to_default: Command<NoArgs, true>;
  is_hotkey_registered: Command<NoArgs, true>;

  // Main window
  show_main_window: Command<NoArgs, null>;
  hide_main_window: Command<NoArgs, null>;
  toggle_main_window: Command<NoArgs, null>;

  // Speech service
  transcribe_audio_persistent: Command<{ audioData: ByteList; modelName?: Optional<string>; language?: Optional<string> }, string>;
  preload_whisper_model: Command<{ modelName: string }, string>;
  transcribe_audio_direct: Command<
    {
      audioData: ByteList;
      modelName?: Optional<string>;
      language?: Optional<string>;
      temperature?: Optional<number>;
    },
    string
  >;
  check_whisper_health_direct: Command<NoArgs, string>;
  check_whisper_service: Command<NoArgs, boolean>;
  start_whisper_service: Command<NoArgs, null>;
  stop_whisper_service: Command<NoArgs, null>;

  // Clipboard, paste and pointer
  clear_clipboard_on_recording_start: Command<NoArgs, null>;
  clear_clipboard: Command<NoArgs, null>;
  get_clipboard_content: Command<NoArgs, string>;
  copy_to_clipboard_and_paste: Command<{ text: string }, null>;
  remove_last_sentence: Command<{ text: string }, string>;
  remove_last_sentence_and_paste: Command<{ text: string }, null>;
  get_cursor_position: Command<NoArgs, [number, number]>;
  get_text_cursor_position: Command<NoArgs, [number, number]>;

  // Recording indicator
  show_recording_popup: Command<{ x: number; y: number; isRecording: boolean }, null>;
  hide_recording_popup_v2_debug: Command<NoArgs, null>;
  cleanup_popups: Command<NoArgs, null>;

  // Restart
  is_restart_pending: Command<NoArgs, boolean>;
  set_auto_restart_enabled: Command<{ enabled: boolean }, string>;
  get_auto_restart_enabled: Command<NoArgs, boolean>;
  show_restart_notification: Command<NoArgs, string>;
  dismiss_restart_notification: Command<NoArgs, string>;
  // The process restarts; no answer comes.
  trigger_app_restart: Command<NoArgs, never>;

  // Feedback
  submit_feedback: Command<{ feedbackData: FeedbackData }, string>;
  get_feedback_rate_limit_status: Command<NoArgs, [used: number, remaining: number]>;
  // Whether a submission has anywhere to go (an endpoint is configured).
  is_feedback_configured: Command<NoArgs, boolean>;
}

export interface FileFilter {
  name: string;
  extensions: string[];
}

// The shell's own operations the page uses ("plugin:GROUP|OPERATION"). Dialogs
// answer null when the user cancels; files are reached only at picked paths.
export interface ShellOperations {
  'plugin:dialog|open': Command<
    {
      title?: string;
      defaultPath?: string;
      filters?: FileFilter[];
      multiple?: boolean;
      directory?: boolean;
    },
    string | string[] | null
  >;
  'plugin:dialog|save': Command<{ title?: string; defaultPath?: string; filters?: FileFilter[] }, string | null>;
  'plugin:dialog|ask': Command<{ title?: string; message: string }, boolean>;
  'plugin:dialog|confirm': Command<{ title?: string; message: string }, boolean>;
  'plugin:dialog|message': Command<{ title?: string; message: string }, null>;
  'plugin:fs|exists': Command<{ path: string }, boolean>;
  'plugin:fs|mkdir': Command<{ path: string; recursive?: boolean }, null>;
  'plugin:fs|read_text_file': Command<{ path: string }, string>;
  'plugin:fs|write_text_file': Command<{ path: string; contents: string }, null>;
  'plugin:event|emit': Command<{ event: string; payload?: JsonValue }, null>;
  'plugin:event|emit_to': Command<{ target: string; event: string; payload?: JsonValue }, null>;
}

export type BridgeCalls = BackendCommands & ShellOperations;
export type CallName = keyof BridgeCalls;
export type CommandName = keyof BackendCommands;
export type CallArgs<K extends CallName> = BridgeCalls[K]['args'];
export type CallResult<K extends CallName> = BridgeCalls[K]['result'];

// Commands without required keys may be called without an argument object.
export type ArgsParameter<K extends CallName> = Record<string, never> extends CallArgs<K> ? [args?: CallArgs<K>] : [args: CallArgs<K>];
