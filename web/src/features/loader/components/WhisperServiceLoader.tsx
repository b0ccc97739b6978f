import { useEffect, useState } from 'react';
import type { Invoke } from '../../../lib/bridge';
import { useStore } from '../../../lib/use-store';
import { createLoaderCheck, hasSpeechRecognition } from '../loader-check';

export interface WhisperServiceLoaderProps {
  invoke: Invoke;
  onServiceReady(): void;
  onError(error: string): void;
  onHealthReport?(report: string): void;
  modelSwitching?: boolean;
  modelName?: string;
  speechRecognitionAvailable?: boolean;
}

export function WhisperServiceLoader({
  invoke,
  onServiceReady,
  onError,
  onHealthReport,
  modelSwitching = false,
  modelName = 'base',
  speechRecognitionAvailable = hasSpeechRecognition(),
}: WhisperServiceLoaderProps) {
  const [check] = useState(() => createLoaderCheck({ modelSwitching, modelName }, { invoke }));
  useEffect(() => {
    check.report({ onServiceReady, onError, onHealthReport });
  }, [check, onServiceReady, onError, onHealthReport]);
  const { status, progress, error, diagnostics, diagnosticsOpen } = useStore(check.store, (s) => s);

  useEffect(() => {
    check.start();
    return check.stop;
  }, [check]);

  return (
    <div className="loader-overlay" role="alert" aria-busy={!error}>
      <div className="loader-card">
        <img className="loader-logo" src="/dorvalint-logo.png" alt="Dorvalint" />
        {error ? (
          <div className="loader-error">
            <div className="loader-error-icon">⚠️</div>
            <h2>Failed to Start AI Service</h2>
            <p className="loader-error-text">{error}</p>
            {diagnostics.length > 0 && (
              <div className="loader-diagnostics">
                <button type="button" className="btn btn-link" onClick={check.toggleDiagnostics}>
                  {`${diagnosticsOpen ? '▼' : '▶'} Show Diagnostics`}
                </button>
                {diagnosticsOpen && (
                  <ul>
                    {diagnostics.map((line, i) => (
                      <li key={i}>{line}</li>
                    ))}
                  </ul>
                )}
              </div>
            )}
            <div className="button-row loader-buttons">
              <button type="button" className="btn btn-primary" onClick={check.retry}>
                Retry
              </button>
              <button type="button" className="btn btn-secondary" onClick={onServiceReady}>
                {speechRecognitionAvailable ? 'Continue with Web Speech API' : 'Continue without speech recognition'}
              </button>
            </div>
            {!speechRecognitionAvailable && (
              <p className="loader-note">
                The Web Speech API is not available in this web engine, so recordings cannot be transcribed until the AI service starts.
              </p>
            )}
            <div className="loader-troubleshooting">
              <p>
                <span>💡</span> <strong>Troubleshooting:</strong>
              </p>
              <ul>
                <li>Make sure the speech runtime and its models are installed with the application.</li>
                <li>Check that the runtime&apos;s dependencies are included.</li>
                <li>Restart the application.</li>
                <li>
                  {speechRecognitionAvailable
                    ? "Or continue with the web view's speech recognition, with limited features."
                    : 'Or continue to the settings; transcription works again once the AI service starts.'}
                </li>
              </ul>
            </div>
          </div>
        ) : (
          <div className="loader-progress">
            <div className="spinner" aria-hidden="true" />
            <h1 className="loader-title">Dorvalint</h1>
            <p className="loader-status">{status}</p>
            <p className="loader-patience">
              {modelSwitching
                ? `Please be patient - we are switching to the ${modelName} model. This may take a moment.`
                : 'Please be patient - we are loading the AI model to transcribe your voice into text. This only happens once when you start the app.'}
            </p>
            <div className="progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={progress}>
              <div className="progress-fill" style={{ width: `${progress}%` }} />
            </div>
            <p className="progress-percent">{`${Math.round(progress)}%`}</p>
          </div>
        )}
      </div>
    </div>
  );
}
