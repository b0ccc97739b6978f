import { useState } from 'react';
import { ENGINE_NAMES, type SpeechEngine } from '../../../lib/speech-engine';
import { StatusBox } from '../../../lib/ui/StatusBox';
import { useTimedMessage } from '../../../lib/ui/use-timed-message';
import type { FeedbackChannel } from '../feedback-channel';
import { createFeedbackForm } from '../feedback-form';
import { FeedbackModal } from './FeedbackModal';

// What the recogniser in use can do: Whisper hears many languages, the
// bundled offline engine English alone.
const RECOGNITION: Record<'whisper' | 'bundled', { card: string; languages: string; highlight: string }> = {
  whisper: {
    card: 'Advanced AI-powered speech-to-text using OpenAI Whisper models with offline processing for privacy.',
    languages: 'Support for multiple languages including English, Dutch, German, French, Spanish, and many more.',
    highlight: '✓ Multi-language support',
  },
  bundled: {
    card: 'Speech-to-text with the bundled offline English engine, processed on your device for privacy.',
    languages: 'English with the bundled offline engine; with Whisper (faster-whisper installed), Dutch, German, French, Spanish, and many more.',
    highlight: '✓ English speech recognition (more languages with Whisper)',
  },
};

const features = (recognition: (typeof RECOGNITION)['whisper']): [string, string, string][] => [
  ['🎤', 'Voice Recognition', recognition.card],
  ['⚡', 'Smart Triggers', 'Create custom voice commands that instantly replace text snippets like email addresses and signatures.'],
  ['🌐', 'Multi-Language', recognition.languages],
  // Feedback the user sends does leave the device, so the card does not say that nothing ever does.
  ['🔒', 'Privacy First', 'All voice processing happens locally on your device. Only feedback you choose to send leaves it.'],
  ['⌨️', 'Global Hotkeys', 'Customizable system-wide hotkey combinations for instant voice recording activation.'],
  ['🎯', 'Smart Processing', 'Intelligent text processing with noise reduction, voice training, and adaptive caching.'],
];

const technical = (engine: SpeechEngine): [string, string][] => [
  ['Frontend:', 'React 18 + TypeScript'],
  ['Backend:', 'C++20 + Qt 6 WebEngine'],
  ['AI Engine:', ENGINE_NAMES[engine]],
  // The program runs here on Linux, whatever the Windows build says of itself.
  ['Platform:', 'Linux (X11)'],
  // The speech worker is a child process spoken to over pipes; the HTTP service is optional.
  ['Architecture:', 'No localhost server needed, speech worker runs as a background process'],
];

const STATUS_MS = 5000;

export function AboutPanel({ channel, engine = 'unknown' }: { channel: FeedbackChannel; engine?: SpeechEngine }) {
  const recognition = RECOGNITION[engine === 'whisper' ? 'whisper' : 'bundled'];
  // One form while the panel is shown: it keeps its fields when it is closed and opened again.
  const [form] = useState(() => createFeedbackForm({ channel }));
  const [open, setOpen] = useState(false);
  const [status, showStatus] = useTimedMessage();

  return (
    <div className="about-panel">
      <StatusBox message={status} floating />

      <section className="settings-section">
        <h3>ℹ️ About Dorvalint</h3>
        <p className="about-product">
          <strong>Dorvalint</strong> - Smart Voice to Action
        </p>
        <p>
          Version: <strong>1.0.12</strong>
        </p>
        <p>
          Publisher: <strong>Quillbank-Works</strong>
        </p>
        <p>Build: Production Release</p>
        <ul className="about-highlights">
          <li>✓ Offline voice recognition</li>
          <li>{recognition.highlight}</li>
          <li>✓ Smart trigger system</li>
          <li>✓ Privacy-focused processing</li>
        </ul>
      </section>

      <section className="settings-section">
        <h3>🚀 Key Features</h3>
        <div className="feature-grid">
          {features(recognition).map(([icon, title, text]) => (
            <div className="feature-card" key={title}>
              <span className="feature-icon">{icon}</span>
              <h4>{title}</h4>
              <p>{text}</p>
            </div>
          ))}
        </div>
      </section>

      <section className="settings-section">
        <h3>🛠️ Technical Details</h3>
        <dl className="technical-details">
          {technical(engine).map(([label, value]) => (
            <div className="technical-row" key={label}>
              <dt>{label}</dt>
              <dd>{value}</dd>
            </div>
          ))}
        </dl>
      </section>

      <section className="settings-section">
        <h3>📞 Support & Resources</h3>
        <p>For support, feedback, or feature requests:</p>
        <button type="button" className="btn btn-primary" onClick={() => setOpen(true)}>
          📝 Click here for feedback
        </button>
        <ul className="support-list">
          <li>Check the built-in help sections in each tab</li>
          <li>See the &quot;How it works&quot; section of the Record tab for a quick start</li>
          <li>Explore the Triggers tab for advanced automation</li>
          <li>All voice data is processed locally on your device</li>
        </ul>
      </section>

      <FeedbackModal
        form={form}
        isOpen={open}
        onClose={() => setOpen(false)}
        onSuccess={() => showStatus('✅ Thank you for your feedback! We appreciate your input.', STATUS_MS)}
      />
    </div>
  );
}
