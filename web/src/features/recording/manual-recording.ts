// The Record tab's button: a recording made by hand, transcribed and shown,
// never pasted and never run through triggers, corrections or voice commands.

// What the button uses of the capture client.
export interface ManualCaptureClient {
  recordAndTranscribe(options?: { language?: string }): Promise<{ text: string } | null | undefined>;
  stopRecording(): Promise<Blob | null | undefined>;
}

export interface ManualRecordingView {
  get(): { recording: boolean; processing: boolean };
  set(patch: { recording?: boolean; processing?: boolean; transcript?: string }): void;
}

const messageOf = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

// A hotkey recording under way, which the same button ends as the key's release would.
export interface HotkeyRecordingStop {
  isOpen(): boolean;
  stop(): Promise<unknown>;
}

export function createManualRecording(client: ManualCaptureClient, view: ManualRecordingView, hotkey?: HotkeyRecordingStop) {
  async function start(): Promise<void> {
    const { recording, processing } = view.get();
    if (recording || processing) return;
    view.set({ recording: true, transcript: 'Listening...' });
    try {
      const result = await client.recordAndTranscribe({});
      view.set({ recording: false, processing: true });
      view.set({ transcript: result?.text || 'No transcription result', processing: false });
    } catch (failure) {
      view.set({ transcript: `Error: ${messageOf(failure)}`, recording: false, processing: false });
    }
  }

  async function stop(): Promise<void> {
    if (!view.get().recording) return;
    view.set({ transcript: 'Processing...', processing: true });
    try {
      // The pending start receives the recording and finishes the run.
      const recording = await client.stopRecording();
      if (!recording) view.set({ transcript: 'No audio recorded', recording: false, processing: false });
    } catch (failure) {
      view.set({ transcript: `Error stopping recording: ${messageOf(failure)}`, recording: false, processing: false });
    }
  }

  return {
    start,
    stop,
    // The record button: starts when idle, stops while recording. A hotkey
    // recording is not the button's own: stopping its recorder here would leave
    // its operation without a stop-and-paste.
    toggle: async () => {
      if (view.get().recording && hotkey?.isOpen()) {
        await hotkey.stop();
        return;
      }
      await (view.get().recording ? stop() : start());
    },
  };
}

export type ManualRecording = ReturnType<typeof createManualRecording>;
