// The microphone list of the settings view: the audio inputs with readable
// labels (a probe stream is opened so that the engine gives the labels), and
// the applied choice found in it again. The web engine gives the devices new
// ids on each page load, so the choice is kept as its id and its label, and
// found by its label when its id has gone.
import { stopTracks, type MediaStreamLike } from '../../lib/media';
import type { Microphone } from '../page-state';
import type { WiringContext } from './context';

export const SELECTED_MICROPHONE_KEY = 'selectedMicrophone';
export const SELECTED_MICROPHONE_LABEL_KEY = 'selectedMicrophoneLabel';

export interface AppliedMicrophone {
  deviceId: string; // "" is the system default
  label: string;
}

// The listed device the applied choice is: by id, else by label (never the
// system default's entry, which carries the label of whatever device it is now).
export function findApplied(microphones: readonly Microphone[], applied: AppliedMicrophone): Microphone | undefined {
  if (!applied.deviceId) return undefined;
  return (
    microphones.find((m) => m.deviceId === applied.deviceId) ?? (applied.label ? microphones.find((m) => !m.isDefault && m.label === applied.label) : undefined)
  );
}

export function createMicrophoneList(ctx: WiringContext) {
  const { media, page, storage, log, error } = ctx;

  const read = (key: string) => {
    try {
      return storage.getItem(key) ?? '';
    } catch {
      return '';
    }
  };

  // Records from the applied device when it is there, from the system default
  // while it is not (a device that has gone would make every recording fail).
  function follow(applied: AppliedMicrophone, found: Microphone | undefined): void {
    const wanted = found && !found.isDefault ? found.deviceId : null;
    if (ctx.whisperClient.getMicrophone() !== wanted) ctx.whisperClient.setMicrophone(wanted);
    if (found && found.deviceId !== applied.deviceId) {
      log(`🎙️ Chosen microphone "${applied.label}" found under a new id`);
      try {
        storage.setItem(SELECTED_MICROPHONE_KEY, found.deviceId);
      } catch (failure) {
        log('Failed to save selectedMicrophone:', failure);
      }
    }
  }

  async function refreshMicrophones(): Promise<void> {
    let probe: MediaStreamLike | undefined;
    try {
      probe = await media.getUserMedia({ audio: true });
      const devices = await media.enumerateDevices();
      const microphones: Microphone[] = devices
        .filter((d) => d.kind === 'audioinput')
        .map((d) => ({
          deviceId: d.deviceId,
          label: d.label || `Microphone (${d.deviceId.slice(0, 5)}...)`,
          isDefault: d.deviceId === 'default',
        }));
      log('🎙️ Available microphones:', microphones);
      const applied = { deviceId: read(SELECTED_MICROPHONE_KEY), label: read(SELECTED_MICROPHONE_LABEL_KEY) };
      const found = findApplied(microphones, applied);
      let { selectedMicrophone } = page.store.get();
      // The choice shown follows the applied device to its new id.
      if (found && selectedMicrophone === applied.deviceId) selectedMicrophone = found.deviceId;
      if (!selectedMicrophone && microphones.length > 0) {
        selectedMicrophone = (microphones.find((m) => m.isDefault) ?? microphones[0]).deviceId;
      }
      const missingMicrophone = applied.deviceId && !found ? applied.label || applied.deviceId : '';
      page.store.set({ microphones, selectedMicrophone, missingMicrophone });
      follow(applied, found);
    } catch (failure) {
      error('❌ Failed to list microphones:', failure);
      page.showNotification('Failed to access microphones', 'error');
    } finally {
      stopTracks(probe);
    }
  }

  return { refreshMicrophones };
}
