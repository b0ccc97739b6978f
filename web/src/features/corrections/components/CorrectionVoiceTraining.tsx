import { useState } from 'react';
import type { SampleMedia } from '../../../lib/audio/sample-recording';
import { VoiceTrainingView } from '../../voice-training';
import type { PersonalCorrection } from '../types';

export interface CorrectionSamples {
  getPersonalCorrectionById(id: string): PersonalCorrection | undefined;
  addPersonalCorrectionVoiceSample(id: string, recording: Blob): Promise<boolean>;
  removePersonalCorrectionVoiceSample(id: string, index: number): boolean;
}

export interface CorrectionVoiceTrainingProps {
  id: string;
  store: CorrectionSamples;
  media: SampleMedia;
  onSamplesChanged(): void;
  onClose(): void;
}

export function CorrectionVoiceTraining({ id, store, media, onSamplesChanged, onClose }: CorrectionVoiceTrainingProps) {
  const [, reread] = useState(0);
  const correction = store.getPersonalCorrectionById(id);
  if (!correction) return <p className="error-text">Error: Item not found</p>;
  const changed = () => {
    reread((n) => n + 1);
    onSamplesChanged();
  };
  return (
    <>
      <VoiceTrainingView
        heading={`Voice Training for "${correction.correctText}" (Personal Correction)`}
        instructions={[
          `Record yourself saying "${correction.correctText}" to help the system recognize your pronunciation correctly.`,
          'This will improve accuracy when correcting speech-to-text errors.',
        ]}
        samples={correction.voiceSamples}
        media={media}
        addSample={(recording) => store.addPersonalCorrectionVoiceSample(id, recording)}
        removeSample={(index) => {
          if (store.removePersonalCorrectionVoiceSample(id, index)) changed();
        }}
        onSampleAdded={changed}
      />
      <div className="button-row modal-footer">
        <button type="button" className="btn btn-secondary" onClick={onClose}>
          Close
        </button>
      </div>
    </>
  );
}
