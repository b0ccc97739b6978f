import { useState } from 'react';
import type { SampleMedia } from '../../../lib/audio/sample-recording';
import { VoiceTrainingView } from '../../voice-training';
import type { Trigger } from '../types';

export interface TriggerSamples {
  getTriggerById(id: string): Trigger | undefined;
  addVoiceSample(id: string, recording: Blob): Promise<boolean>;
  removeVoiceSample(id: string, index: number): boolean;
}

export interface TriggerVoiceTrainingProps {
  id: string;
  store: TriggerSamples;
  media: SampleMedia;
  onSamplesChanged(): void;
}

export function TriggerVoiceTraining({ id, store, media, onSamplesChanged }: TriggerVoiceTrainingProps) {
  const [, reread] = useState(0);
  const trigger = store.getTriggerById(id);
  if (!trigger) return <p className="error-text">Error: Item not found</p>;
  return (
    <VoiceTrainingView
      heading={`Voice Training for "${trigger.keyword}"`}
      instructions={[
        `Record yourself saying "trigger ${trigger.keyword}" to improve recognition accuracy.`,
        'Try to use your natural speaking voice and record in your typical environment.',
      ]}
      samples={trigger.voiceSamples}
      media={media}
      addSample={(recording) => store.addVoiceSample(id, recording)}
      removeSample={(index) => {
        if (store.removeVoiceSample(id, index)) {
          reread((n) => n + 1);
          onSamplesChanged();
        }
      }}
      onSampleAdded={() => {
        reread((n) => n + 1);
        onSamplesChanged();
      }}
    />
  );
}
