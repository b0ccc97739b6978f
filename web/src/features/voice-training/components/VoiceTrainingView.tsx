import { useEffect, useState } from 'react';
import type { SampleMedia } from '../../../lib/audio/sample-recording';
import { isAudioDataUrl } from '../../../lib/records';
import { LevelBar } from '../../../lib/ui/LevelBar';
import { useStore } from '../../../lib/use-store';
import { createSampleTrainer, MIN_TICKS } from '../sample-trainer';

export interface VoiceTrainingViewProps {
  heading: string;
  instructions: [string, string];
  samples: readonly string[];
  media: SampleMedia;
  addSample(recording: Blob): Promise<boolean>;
  removeSample(index: number): void;
  onSampleAdded(): void;
}

export function VoiceTrainingView({ heading, instructions, samples, media, addSample, removeSample, onSampleAdded }: VoiceTrainingViewProps) {
  const [trainer] = useState(() => createSampleTrainer({ media, addSample, onSampleAdded }));
  const { recording, ticks, level } = useStore(trainer.store, (s) => s);
  useEffect(() => trainer.release, [trainer]);

  return (
    <div className="voice-training">
      <h3>{heading}</h3>
      <p>{instructions[0]}</p>
      <p className="help-text">{instructions[1]}</p>

      <div className="training-recorder">
        <button
          type="button"
          className={`btn ${recording ? 'btn-recording' : 'btn-primary'}`}
          disabled={recording && ticks < MIN_TICKS}
          onClick={() => (recording ? trainer.stop() : void trainer.record())}
        >
          {recording ? 'Recording...' : 'Record Sample'}
        </button>
        {recording && (
          <div className="training-progress">
            <span className="training-time">{`${(ticks / 10).toFixed(1)}s`}</span>
            <LevelBar level={level} />
          </div>
        )}
      </div>

      <div className="sample-list">
        <h4>{`Saved Voice Samples (${samples.length})`}</h4>
        {samples.length === 0 ? (
          <p className="empty-text">No voice samples recorded yet.</p>
        ) : (
          <ul>
            {samples.map((sample, index) => (
              <li key={index} className="sample-row">
                <span>{`Sample #${index + 1}`}</span>
                {/* Only recorded audio is played; a sample of any other kind gets no player. */}
                {isAudioDataUrl(sample) ? <audio controls preload="none" src={sample} /> : <span className="empty-text">Not playable</span>}
                <button type="button" className="btn btn-small btn-danger" onClick={() => removeSample(index)}>
                  Delete
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
