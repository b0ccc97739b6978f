import { useEffect } from 'react';
import type { SpeechEngine } from '../../../lib/speech-engine';
import type { LanguagePreference } from '../languages';

export type ModelStatus = 'warming' | 'ready' | 'failed' | null;

export interface RecordTabProps {
  hotkeyName: string;
  // False while the back end does not hold the hotkey's keys (another program does).
  hotkeyRegistered: boolean;
  modelStatus: ModelStatus;
  languages: LanguagePreference[];
  transcript: string;
  recording: boolean;
  processing: boolean;
  extendedMode: boolean;
  onRecordClick(): void;
  onChangeLanguage(): void;
  onChooseHotkey(): void;
  // The recogniser in use: the bundled English engine cannot hear "plov".
  speechEngine?: SpeechEngine;
}

function MicrophoneIcon() {
  return (
    <svg className="record-icon" viewBox="0 0 24 24" width="40" height="40" aria-hidden="true">
      <rect x="9" y="2" width="6" height="12" rx="3" fill="currentColor" />
      <path d="M5 11a7 7 0 0 0 14 0" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
      <path d="M12 18v4M8 22h8" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
    </svg>
  );
}

const MODEL_LINES: Record<'warming' | 'ready' | 'failed', [string, string, string]> = {
  warming: ['🔥', 'Warming up AI model for instant transcription...', 'model-warming'],
  ready: ['✅', 'AI model ready - transcription will be instant!', 'model-ready'],
  failed: ['⚠️', 'Model will load on first use', 'model-failed'],
};

// In place of the hint while the hotkey does nothing: why, and the way out.
function HotkeyMissing({ hotkeyName, onChoose }: { hotkeyName: string; onChoose(): void }) {
  return (
    <div className="hotkey-missing" role="alert">
      <p className="hotkey-missing-title">{`⚠️ ${hotkeyName} is not registered: another program may be using it`}</p>
      <p>Dorvalint takes it as soon as it is free. Until then, choose another hotkey in Settings, or record with the button.</p>
      <button type="button" className="btn btn-small" onClick={onChoose}>
        Choose another hotkey
      </button>
    </div>
  );
}

function LanguageBox({ languages, onChange }: { languages: LanguagePreference[]; onChange(): void }) {
  const enabled = languages.filter((l) => l.enabled);
  const several = enabled.length > 1;
  useEffect(() => {
    if (several) console.warn('⚠️ More than one language is enabled; transcription detects the language');
  }, [several]);
  return (
    <div className="language-box">
      <span className="language-box-label">Selected language:</span>
      <span className="language-box-value">
        {enabled.length === 0 && 'No language selected'}
        {enabled.length === 1 && `${enabled[0].name} (${enabled[0].code.toUpperCase()})`}
        {enabled.length > 1 &&
          enabled.map((l) => (
            <span key={l.code} className="tag">
              {l.name}
            </span>
          ))}
      </span>
      <button type="button" className="btn btn-small" title="Change language settings" onClick={onChange}>
        Change
      </button>
    </div>
  );
}

export function RecordTab(props: RecordTabProps) {
  const { hotkeyName, hotkeyRegistered, modelStatus, recording, processing, transcript, extendedMode } = props;
  const state = processing ? 'processing' : recording ? 'recording' : 'idle';
  const model = modelStatus ? MODEL_LINES[modelStatus] : undefined;
  const englishOnly = props.speechEngine === 'bundled-english';

  return (
    <div className="tab-content record-tab">
      <section className="card record-card">
        <button
          type="button"
          className={`record-button record-${state}`}
          disabled={processing}
          onClick={props.onRecordClick}
          aria-label={state === 'processing' ? 'Processing...' : state === 'recording' ? 'Click to Stop' : 'Click to Record'}
        >
          {state === 'idle' && <MicrophoneIcon />}
          {state === 'recording' && <span className="stop-icon" />}
          {state === 'processing' && <span className="spinner spinner-light" />}
        </button>
        <p className="record-label">{state === 'processing' ? 'Processing...' : state === 'recording' ? 'Click to Stop' : 'Click to Record'}</p>
        {hotkeyRegistered ? (
          <p className="record-hint">{`Hold ${hotkeyName} to start`}</p>
        ) : (
          <HotkeyMissing hotkeyName={hotkeyName} onChoose={props.onChooseHotkey} />
        )}

        {model && (
          <p className={`model-status ${model[2]}`}>
            <span>{model[0]}</span> {model[1]}
          </p>
        )}

        <LanguageBox languages={props.languages} onChange={props.onChangeLanguage} />
      </section>

      {transcript !== '' && (
        <section className="card">
          <h3>Transcription</h3>
          <div className="transcript-box">{transcript}</div>
        </section>
      )}

      <section className="card">
        <h3>How it works</h3>
        <ol className="steps">
          <li>
            <strong>Position your cursor</strong> where you want the transcribed text to appear
          </li>
          <li>
            <strong>Start recording</strong> by pressing <kbd className="key-cap">{hotkeyName}</kbd> or clicking the record button
          </li>
          <li>
            <strong>Speak clearly</strong> at a normal pace
          </li>
          <li>
            <strong>Optional:</strong> {englishOnly ? 'say "trigger"' : 'say "plov" or "trigger"'} followed by a keyword for instant text replacement
          </li>
          <li>
            <strong>Stop recording</strong> by releasing the hotkey or clicking stop
          </li>
          <li>
            <strong>Automatic processing:</strong> the speech is transcribed and pasted where the cursor was placed
          </li>
        </ol>
        <div className="tips">
          <p>
            {englishOnly
              ? '💡 Tip: say "trigger" as the activation word, for example "trigger email".'
              : '💡 Tip: you can use either "plov" or "trigger" as the activation word, for example "trigger email".'}
          </p>
          <p>
            {'⏱️ Recording automatically stops after '}
            <strong>{extendedMode ? '2 minutes' : '30 seconds'}</strong>
            {' for safety'}
            {extendedMode ? ' (Extended Mode active)' : ' unless you enable Extended Recording Mode in Settings'}
            {'.'}
          </p>
          <p>✏️ Tip: add personal corrections for names and technical terms in the Corrections tab, with voice training.</p>
        </div>
      </section>
    </div>
  );
}
