// The recording kept by the back end for when this page cannot finish it
// itself. Sent right after the transcription request, so that its bytes do
// not travel ahead of the request on the bridge, or shortly after the stop.
import type { Invoke } from '../../../lib/bridge';
import { blobBytes } from '../../../lib/audio/blob-bytes';
import { errorText } from '../../../lib/errors';

// The recording is stored for the back end's recovery at the latest this long after the stop.
export const STORE_AT_LATEST_MS = 250;

export function createRecoveryStore(invoke: Invoke, warn: (...args: unknown[]) => void) {
  let pending: { recording: Blob; timer: ReturnType<typeof setTimeout> } | undefined;

  function flush(): void {
    const due = pending;
    if (!due) return;
    pending = undefined;
    clearTimeout(due.timer);
    void blobBytes(due.recording)
      .then((audioData) => invoke('store_recording_audio_data', { audioData }))
      .catch((failure) => warn('⚠️ Failed to store audio data for backend recovery:', errorText(failure) ?? failure));
  }

  return {
    // The latest recording; one still waiting goes out first.
    keep(recording: Blob): void {
      flush();
      pending = { recording, timer: setTimeout(flush, STORE_AT_LATEST_MS) };
    },
    flush,
  };
}

export type RecoveryStore = ReturnType<typeof createRecoveryStore>;
