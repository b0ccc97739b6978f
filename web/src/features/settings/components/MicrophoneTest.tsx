import { useEffect, useState } from 'react';
import { levelHint } from '../../../lib/audio/level';
import type { SampleMedia } from '../../../lib/audio/sample-recording';
import { LevelBar } from '../../../lib/ui/LevelBar';
import { useStore } from '../../../lib/use-store';
import { createMicrophoneTest } from '../microphone-test';

export function MicrophoneTest({ media, deviceId }: { media: SampleMedia; deviceId: string }) {
  const [test] = useState(() => createMicrophoneTest({ media }));
  const state = useStore(test.store, (s) => s);
  useEffect(() => test.dispose, [test]);

  return (
    <div className="microphone-test">
      <h4>🎤 Microphone Test</h4>
      <p className="help-text">Record a 5-second audio sample to test your microphone quality and volume levels.</p>

      {state.phase !== 'done' && (
        <button
          type="button"
          className={`btn ${state.phase === 'recording' ? 'btn-recording' : 'btn-primary'}`}
          disabled={state.phase === 'recording'}
          onClick={() => void test.start(deviceId)}
        >
          {state.phase === 'recording' ? `Recording... ${state.seconds.toFixed(1)}s` : '🎙️ Start Test Recording'}
        </button>
      )}

      {state.phase === 'recording' && (
        <div className="level-meter">
          <p>{`Audio Level: ${Math.round(state.level)}%`}</p>
          <LevelBar level={state.level} />
          <p className="level-hint">{levelHint(state.level)}</p>
        </div>
      )}

      {state.phase === 'done' && (
        <div className="test-result">
          <p className="test-success">✅ Test recording completed! Use the play button below to hear how your voice sounds.</p>
          <div className="button-row">
            <button type="button" className="btn btn-primary" disabled={state.playing} onClick={() => void test.play()}>
              {state.playing ? 'Playing...' : '▶️ Play Test Recording'}
            </button>
            <button type="button" className="btn btn-secondary" onClick={test.recordNew}>
              🔄 Record New Test
            </button>
          </div>
          {state.playError && <p className="error-text">{state.playError}</p>}
          <ul className="tips">
            <li>Your voice should sound clear, without crackling or distortion.</li>
            <li>Background noise should be quiet compared with your voice.</li>
            <li>If it sounds too quiet, move closer to the microphone or raise its input level.</li>
            <li>If it sounds muffled, try another microphone in the list above.</li>
          </ul>
        </div>
      )}

      {state.error && <p className="error-text">{`⚠️ ${state.error}`}</p>}
    </div>
  );
}
