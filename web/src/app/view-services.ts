// What the main window's views work with besides the page's services: the
// handlers of the settings, the hotkey panel, the list tabs and the record
// button, the feedback channel and the sample microphone. Made once per page.
import { browserAnalyser, type AnalyserFactory } from '../lib/audio/analyser';
import type { SampleMedia } from '../lib/audio/sample-recording';
import { errorText } from '../lib/errors';
import type { Store } from '../lib/store';
import { exportCorrectionsToFile, importCorrectionsFromFile } from '../features/corrections';
import { createFeedbackChannel } from '../features/feedback';
import { createHotkeyPanel, isHotkeyConfig } from '../features/hotkey';
import { createManualRecording } from '../features/recording';
import { createSettingsService } from '../features/settings';
import { createListHandlers } from './list-handlers';
import type { PageState, PageStateService } from './page-state';
import type { AppServices } from './services';

export interface ViewServicesOptions {
  analyse?: AnalyserFactory;
  log?: (...args: unknown[]) => void;
}

// Each time the Record tab becomes the active tab, the hotkey is read again
// from the back end; a failure keeps the last known one.
function watchRecordTab(store: Store<PageState>, services: AppServices, log: (...args: unknown[]) => void): () => void {
  let tab = store.get().tab;
  return store.subscribe(() => {
    const now = store.get().tab;
    if (now === tab) return;
    tab = now;
    if (now !== 'record') return;
    services.invoke('get_current_hotkey').then(
      (hotkey: unknown) => {
        if (isHotkeyConfig(hotkey)) store.set({ hotkey });
      },
      (failure: unknown) => log('Failed to load current hotkey:', errorText(failure) ?? failure),
    );
  });
}

export function createViewServices(services: AppServices, page: PageStateService, options: ViewServicesOptions = {}) {
  const log = options.log ?? console.log;
  const { store } = page;
  const { invoke, storage, triggerStore, whisperClient } = services;

  const settings = createSettingsService({
    client: whisperClient,
    storage,
    invoke,
    log,
    page: {
      notify: page.showNotification,
      setModelStatus: (modelStatus) => store.set({ modelStatus }),
      setModelSwitching: (modelSwitching) => store.set({ modelSwitching }),
      setLanguages: (languages) => store.set({ languages }),
      selectedMicrophone: () => store.get().selectedMicrophone,
      microphoneLabel: (id) => store.get().microphones.find((m) => m.deviceId === id)?.label ?? '',
      microphoneApplied: () => store.set({ missingMicrophone: '' }),
      speechEngine: () => store.get().speechEngine,
    },
  });
  const hotkeyPanel = createHotkeyPanel({ invoke, log, onChange: (hotkey) => store.set({ hotkey }) });
  const lists = createListHandlers(triggerStore, page);
  lists.refreshTriggers();
  lists.refreshCorrections();
  const manual = createManualRecording(
    whisperClient,
    {
      get: () => store.get(),
      set: ({ transcript, ...flags }) => store.set({ ...flags, ...(transcript !== undefined ? { lastTranscription: transcript } : {}) }),
    },
    {
      // The back end ends it as a release: the page's stop-and-paste then runs once.
      isOpen: () => services.orchestrator.isOperationOpen(),
      stop: () => invoke('recording_stop_clicked').catch((failure: unknown) => log('Failed to stop the hotkey recording:', errorText(failure) ?? failure)),
    },
  );
  const sampleMedia: SampleMedia = { media: services.media, analyse: options.analyse ?? browserAnalyser };
  const stopWatching = watchRecordTab(store, services, log);

  return {
    settings,
    hotkeyPanel,
    lists,
    manual,
    sampleMedia,
    feedbackChannel: createFeedbackChannel(invoke),
    exportTriggers: () => services.triggerFileService.exportTriggersToFile(triggerStore.getAllTriggers(), { includeVoiceData: true }),
    importTriggers: () => services.triggerFileService.importTriggersFromFile({ replaceExisting: false, includeVoiceData: true, createBackup: true }),
    exportCorrections: () => exportCorrectionsToFile(triggerStore, services.files),
    importCorrections: () => importCorrectionsFromFile(triggerStore, services.files),
    noiseStats: () => services.noiseReducer.getPerformanceStats(),
    stop: stopWatching,
  };
}

export type ViewServices = ReturnType<typeof createViewServices>;
