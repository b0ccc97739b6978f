import type { SampleMedia } from '../../lib/audio/sample-recording';
import { Modal } from '../../lib/ui/Modal';
import { CorrectionVoiceTraining } from '../../features/corrections';
import { TriggerVoiceTraining, type TriggerStore } from '../../features/triggers';
import type { VoiceTrainingTarget } from '../page-state';

export interface VoiceTrainingDialogProps {
  target: VoiceTrainingTarget | null;
  store: TriggerStore;
  media: SampleMedia;
  onClose(): void;
  onTriggersChanged(): void;
  onCorrectionsChanged(): void;
}

// A correction's id gets the correction training, a trigger's the trigger
// training; each target gets a fresh view.
export function VoiceTrainingDialog({ target, store, media, onClose, onTriggersChanged, onCorrectionsChanged }: VoiceTrainingDialogProps) {
  let content = null;
  if (target) {
    if (store.getPersonalCorrectionById(target.id)) {
      content = (
        <CorrectionVoiceTraining key={target.id} id={target.id} store={store} media={media} onSamplesChanged={onCorrectionsChanged} onClose={onClose} />
      );
    } else if (store.getTriggerById(target.id)) {
      content = <TriggerVoiceTraining key={target.id} id={target.id} store={store} media={media} onSamplesChanged={onTriggersChanged} />;
    } else {
      content = <p className="error-text">Error: Item not found</p>;
    }
  }
  return (
    <Modal isOpen={target !== null} onClose={onClose} title="Voice Training">
      {content}
    </Modal>
  );
}
