// The page's root view: the start-up loader until the speech service is
// ready (and again while a model switch runs), otherwise the main window.
import { useCallback } from 'react';
import { engineOfHealthReport } from '../lib/speech-engine';
import { useStore } from '../lib/use-store';
import { CorrectionsTab } from '../features/corrections';
import { WhisperServiceLoader } from '../features/loader';
import { RecordTab } from '../features/recording';
import { SettingsTabs } from '../features/settings';
import { TriggersTab } from '../features/triggers';
import { Header } from './components/Header';
import { NoticeBanner } from './components/NoticeBanner';
import { StartupNotices } from './components/StartupNotices';
import { TabBar } from './components/TabBar';
import { VoiceTrainingDialog } from './components/VoiceTrainingDialog';
import { ZoomControls } from './components/ZoomControls';
import { usePage, useServices } from './services-context';

export function App() {
  const services = useServices();
  const { pageState, views, zoom } = usePage();
  const state = useStore(pageState.store, (s) => s);
  const settings = useStore(views.settings.store, (s) => s);
  const { store } = pageState;
  const { lists } = views;

  const onServiceReady = useCallback(() => store.set({ serviceReady: true }), [store]);
  // The language choice and the hotkey editor are both on this panel.
  const openInterfaceSettings = useCallback(() => store.set({ tab: 'settings', settingsPanel: 'interface' }), [store]);
  const onHealthReport = useCallback((report: string) => store.set({ speechEngine: engineOfHealthReport(report) }), [store]);
  // A failure after the start belongs to a model switch and is shown in Settings;
  // one before it stays on the loader's own error view.
  const onLoaderError = useCallback(
    (error: string) => {
      if (store.get().serviceReady) views.settings.setModelError(error);
    },
    [store, views],
  );

  if (!state.serviceReady || state.modelSwitching) {
    // The hotkey works while the loader is up: what became of a dictation is shown over it.
    return (
      <>
        <NoticeBanner notice={state.notice} />
        <WhisperServiceLoader
          key={state.modelSwitching ?? 'start'}
          invoke={services.invoke}
          onServiceReady={onServiceReady}
          onError={onLoaderError}
          onHealthReport={onHealthReport}
          modelSwitching={state.modelSwitching !== null}
          modelName={state.modelSwitching ?? settings.model}
        />
      </>
    );
  }

  return (
    <div className="app-zoom" style={{ zoom: state.zoomLevel }}>
      <NoticeBanner notice={state.notice} />
      <StartupNotices />
      <main className="app">
        <Header />
        <TabBar active={state.tab} onSelect={(tab) => store.set({ tab, settingsPanel: 'audio' })} />

        {state.tab === 'record' && (
          <RecordTab
            hotkeyName={state.hotkey.display_name}
            hotkeyRegistered={state.hotkeyRegistered}
            modelStatus={state.modelStatus}
            languages={state.languages}
            transcript={state.lastTranscription}
            recording={state.recording}
            processing={state.processing}
            extendedMode={settings.extendedMode}
            onRecordClick={() => void views.manual.toggle()}
            onChangeLanguage={openInterfaceSettings}
            onChooseHotkey={openInterfaceSettings}
            speechEngine={state.speechEngine}
          />
        )}
        {state.tab === 'triggers' && (
          <TriggersTab
            triggers={state.triggers}
            onAdd={lists.addTrigger}
            onUpdate={lists.updateTrigger}
            onToggle={lists.toggleTrigger}
            onDelete={lists.deleteTrigger}
            onVoiceTrain={lists.openTriggerTraining}
            onTriggersUpdated={lists.refreshTriggers}
            onExport={views.exportTriggers}
            onImport={views.importTriggers}
            speechEngine={state.speechEngine}
          />
        )}
        {state.tab === 'corrections' && (
          <CorrectionsTab
            corrections={state.corrections}
            trainingId={state.voiceTrainingTarget?.id ?? null}
            onUpdate={lists.updateCorrection}
            onToggle={lists.toggleCorrection}
            onDelete={lists.deleteCorrection}
            onVoiceTrain={lists.openCorrectionTraining}
            onCorrectionsUpdated={lists.refreshCorrections}
            corrector={services.personalCorrector}
            getCorrection={services.triggerStore.getPersonalCorrectionById}
            onExport={views.exportCorrections}
            onImport={views.importCorrections}
          />
        )}
        {state.tab === 'settings' && (
          <SettingsTabs
            key={state.settingsPanel}
            initialPanel={state.settingsPanel}
            settings={views.settings}
            microphones={state.microphones}
            selectedMicrophone={state.selectedMicrophone}
            missingMicrophone={state.missingMicrophone}
            onSelectMicrophone={(selectedMicrophone) => store.set({ selectedMicrophone })}
            modelSwitching={state.modelSwitching !== null}
            noiseStats={views.noiseStats}
            media={views.sampleMedia}
            languages={state.languages}
            hotkeyPanel={views.hotkeyPanel}
            hotkeyRegistered={state.hotkeyRegistered}
            invoke={services.invoke}
            feedbackChannel={views.feedbackChannel}
            speechEngine={state.speechEngine}
          />
        )}

        <ZoomControls zoom={zoom} level={state.zoomLevel} />
      </main>
      <VoiceTrainingDialog
        target={state.voiceTrainingTarget}
        store={services.triggerStore}
        media={views.sampleMedia}
        onClose={lists.closeTraining}
        onTriggersChanged={lists.refreshTriggers}
        onCorrectionsChanged={lists.refreshCorrections}
      />
    </div>
  );
}
