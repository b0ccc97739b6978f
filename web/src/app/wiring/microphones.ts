// The microphone list of the settings view: the audio inputs with readable
// labels (a probe stream is opened so that the engine gives the labels).
import { stopTracks, type MediaStreamLike } from '../../lib/media';
import type { Microphone } from '../page-state';
import type { WiringContext } from './context';

export const SELECTED_MICROPHONE_KEY = 'selectedMicrophone';

export function createMicrophoneList(ctx: WiringContext) {
  const { media, page, log, error } = ctx;
  let firstListing = true;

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
      const { selectedMicrophone } = page.store.get();
      const patch: { microphones: Microphone[]; selectedMicrophone?: string } = { microphones };
      if (!selectedMicrophone && microphones.length > 0) {
        patch.selectedMicrophone = (microphones.find((m) => m.isDefault) ?? microphones[0]).deviceId;
      }
      page.store.set(patch);
      // The stored choice is recorded from once it is known to be there; a
      // device that has gone would make every recording fail.
      if (firstListing) {
        firstListing = false;
        if (selectedMicrophone && microphones.some((m) => m.deviceId === selectedMicrophone && !m.isDefault)) {
          ctx.whisperClient.setMicrophone(selectedMicrophone);
        }
      }
    } catch (failure) {
      error('❌ Failed to list microphones:', failure);
      page.showNotification('Failed to access microphones', 'error');
    } finally {
      stopTracks(probe);
    }
  }

  return { refreshMicrophones };
}
