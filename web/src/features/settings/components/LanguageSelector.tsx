import type { LanguagePreference } from '../../recording';

export interface LanguageSelectorProps {
  languages: LanguagePreference[];
  onChoose(code: string): void;
  onReset(): void;
  englishOnly?: boolean;
}

// Single-choice mode: choosing a language makes it the only one enabled.
export function LanguageSelector({ languages, onChoose, onReset, englishOnly = false }: LanguageSelectorProps) {
  const enabled = languages.filter((l) => l.enabled);
  const only = enabled.length === 1 ? enabled[0] : undefined;
  return (
    <div className="language-selector">
      <h4>Primary Language</h4>
      <div className="language-card">
        {only ? (
          <>
            <span className="language-icon">🌐</span>
            <span className="language-name">{only.name}</span>
            <span className="language-code">{only.code.toUpperCase()}</span>
            <span className="badge badge-selected">Selected</span>
          </>
        ) : (
          <>
            <span className="language-icon">❓</span>
            <span className="language-name">No language selected</span>
          </>
        )}
      </div>
      {englishOnly && (
        <p className="warning-box language-engine-note" role="note">
          ⚠️ Only English is recognised: the bundled offline engine hears English alone. The other languages need Whisper (faster-whisper installed in the
          speech runtime).
        </p>
      )}
      <div className="language-options" role="radiogroup" aria-label="Primary Language">
        {languages.map((l) => (
          <label key={l.code} className={`language-option ${only?.code === l.code ? 'language-chosen' : ''}`}>
            <input type="radio" name="primary-language" value={l.code} checked={only?.code === l.code} onChange={() => onChoose(l.code)} />
            <span>{`${l.name} (${l.code.toUpperCase()})`}</span>
          </label>
        ))}
      </div>
      <div className="help-text">
        <p>
          <strong>Single Language Mode Benefits:</strong>
        </p>
        <ul>
          <li>Faster transcription: the model does not have to detect the language first.</li>
          <li>Better accuracy for the language you speak.</li>
          <li>No mix-ups between similar-sounding languages.</li>
          <li>The language-specific clean-up rules apply to every result.</li>
        </ul>
      </div>
      <button type="button" className="btn btn-secondary" onClick={onReset}>
        Reset Language Settings
      </button>
    </div>
  );
}
