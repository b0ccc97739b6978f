// What the page does once when it loads, before it subscribes to the back
// end: the one-time language clean-up, the settings the capture client and the
// back end start from, the model preload and the single-language rule. The
// commands go out without waiting for each other.
import { errorText } from '../../lib/errors';
import { loadNoiseReductionSettings, singleLanguage } from '../../features/recording';
import type { WiringContext } from './context';
import { SELECTED_MICROPHONE_KEY } from './microphones';

export const LANGUAGE_CLEANUP_KEY = 'language_cleanup_version';
export const LANGUAGE_CLEANUP_VERSION = 'v2';
export const EXTENDED_MODE_KEY = 'extendedRecordingMode';

function readStored(ctx: WiringContext, key: string): string | null {
  try {
    return ctx.storage.getItem(key);
  } catch {
    return null;
  }
}

function storedExtendedMode(ctx: WiringContext): boolean {
  try {
    return JSON.parse(readStored(ctx, EXTENDED_MODE_KEY) ?? 'false') === true;
  } catch {
    return false;
  }
}

export function runStartupSteps(ctx: WiringContext, refreshMicrophones: () => Promise<void>): void {
  const { whisperClient, storage, page, invoke, log, warn, error } = ctx;
  const { store } = page;

  try {
    if (storage.getItem(LANGUAGE_CLEANUP_KEY) !== LANGUAGE_CLEANUP_VERSION) {
      log('🧹 Performing one-time language preference cleanup');
      storage.removeItem('whisper_language_preferences');
      storage.setItem(LANGUAGE_CLEANUP_KEY, LANGUAGE_CLEANUP_VERSION);
      whisperClient.resetLanguagePreferences();
    }
  } catch (failure) {
    warn('⚠️ Language preference cleanup failed:', failure);
  }

  store.set({ selectedMicrophone: readStored(ctx, SELECTED_MICROPHONE_KEY) ?? '' });
  void refreshMicrophones();

  invoke('get_current_hotkey').then(
    (hotkey) => {
      log('🔄 Loaded current hotkey configuration:', hotkey?.display_name);
      store.set({ hotkey });
    },
    (failure) => error('Failed to load current hotkey:', errorText(failure) ?? failure),
  );

  whisperClient.setNoiseReductionSettings(loadNoiseReductionSettings(storage, warn));
  const extended = storedExtendedMode(ctx);
  whisperClient.setExtendedRecordingMode(extended);
  invoke('set_extended_recording_mode', { enabled: extended }).catch((failure) =>
    error('❌ Failed to initialize backend extended recording mode:', errorText(failure) ?? failure),
  );

  const model = whisperClient.getModel();
  store.set({ modelStatus: 'warming' });
  invoke('preload_whisper_model', { modelName: model }).then(
    () => {
      store.set({ modelStatus: 'ready' });
      page.showNotification(`${model} model ready for instant transcription!`, 'success');
    },
    () => {
      store.set({ modelStatus: 'failed' });
      page.showNotification('Model will load on first use (may be slower)', 'info');
    },
  );

  const reduced = singleLanguage(whisperClient.getAvailableLanguages());
  if (reduced) {
    log(reduced.reason === 'multiple' ? '🔧 Multiple languages detected, enforcing single language mode' : '🔧 No languages enabled, defaulting to English');
    whisperClient.setPreferredLanguages(reduced.list);
  }
  store.set({ languages: whisperClient.getAvailableLanguages() });
}
