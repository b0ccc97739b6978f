import { useEffect, type FormEvent } from 'react';
import { useStore } from '../../../lib/use-store';
import { NOT_CONFIGURED, NOT_CONFIGURED_HINT } from '../feedback-channel';
import { EMAIL_MAX, MESSAGE_MAX, NAME_MAX, utf8Length } from '../feedback-checks';
import type { FeedbackForm } from '../feedback-form';

const TYPES: [string, string][] = [
  ['general', 'General Feedback'],
  ['bug', 'Bug Report'],
  ['feature', 'Feature Request'],
  ['performance', 'Performance Issue'],
];
const RATINGS: [number, string][] = [
  [5, '⭐⭐⭐⭐⭐ Excellent'],
  [4, '⭐⭐⭐⭐ Good'],
  [3, '⭐⭐⭐ Average'],
  [2, '⭐⭐ Poor'],
  [1, '⭐ Very Poor'],
];

export interface FeedbackModalProps {
  form: FeedbackForm;
  isOpen: boolean;
  onClose(): void;
  onSuccess(): void;
}

// A refusal of the service is shown inside the form, which stays open so the
// user can change what was refused and send again.
export function FeedbackModal({ form, isOpen, onClose, onSuccess }: FeedbackModalProps) {
  const { fields, errors, submitting, rateLimit, rateLimitDialog, notConfigured, refusal } = useStore(form.store, (s) => s);
  useEffect(() => {
    if (isOpen) void form.loadRateLimit();
  }, [form, isOpen]);
  if (!isOpen) return null;

  const limitReached = rateLimit?.remaining === 0;
  const close = () => {
    if (!submitting) onClose();
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const outcome = await form.submit();
    if (outcome.kind === 'sent') {
      onSuccess();
      onClose();
    }
  };

  if (rateLimitDialog) {
    return (
      <div className="feedback-overlay">
        <div className="feedback-modal rate-limit-dialog" role="alertdialog" aria-label="Rate Limit Reached">
          <h2>⚠️ Rate Limit Reached</h2>
          <p>You have already submitted 5 feedback messages in the past hour. For security reasons, please wait before submitting more feedback.</p>
          <p>
            <strong>Thank you for your active feedback!</strong> We appreciate your input and will review all your submissions carefully.
          </p>
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => {
              form.closeRateLimitDialog();
              onClose();
            }}
          >
            OK, I understand
          </button>
        </div>
      </div>
    );
  }

  return (
    <div
      className="feedback-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) close();
      }}
    >
      <div className="feedback-modal" role="dialog" aria-label="Send Feedback">
        <div className="feedback-header">
          <div>
            <h2>📝 Send Feedback</h2>
            {rateLimit && !notConfigured && (
              <p className={`rate-limit-line ${limitReached ? 'rate-limit-reached' : ''}`}>
                {limitReached ? 'Rate limit reached (5/5) - Please wait' : `${rateLimit.remaining} of 5 submissions remaining this hour`}
              </p>
            )}
          </div>
          <button type="button" className="modal-close" aria-label="Close" disabled={submitting} onClick={onClose}>
            ×
          </button>
        </div>

        {notConfigured && (
          <p className="feedback-not-configured" role="status">
            {NOT_CONFIGURED} {NOT_CONFIGURED_HINT}
          </p>
        )}

        <form className="feedback-form" onSubmit={(event) => void submit(event)} noValidate>
          <label className="form-field">
            <span>Name (Optional)</span>
            <input type="text" placeholder="Your name" maxLength={NAME_MAX} value={fields.name} onChange={(e) => form.edit('name', e.target.value)} />
            {errors.name && <span className="field-error">{errors.name}</span>}
          </label>
          <label className="form-field">
            <span>Email (Optional)</span>
            <input
              type="email"
              placeholder="your.email@example.com"
              maxLength={EMAIL_MAX}
              value={fields.email}
              onChange={(e) => form.edit('email', e.target.value)}
            />
            {errors.email && <span className="field-error">{errors.email}</span>}
          </label>
          <div className="form-row">
            <label className="form-field">
              <span>Feedback Type</span>
              <select value={fields.feedbackType} onChange={(e) => form.edit('feedbackType', e.target.value)}>
                {TYPES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
            <label className="form-field">
              <span>Rating</span>
              <select value={fields.rating} onChange={(e) => form.edit('rating', Number(e.target.value))}>
                {RATINGS.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
          </div>
          <label className="form-field">
            <span>
              Your Feedback <span className="required">*</span>
            </span>
            <textarea
              rows={5}
              maxLength={MESSAGE_MAX}
              value={fields.message}
              placeholder="Please share your thoughts, suggestions, or report any issues you've encountered..."
              onChange={(e) => form.edit('message', e.target.value)}
            />
            <span className="char-counter">{`${utf8Length(fields.message)}/5000 characters`}</span>
            {errors.message && <span className="field-error">{errors.message}</span>}
          </label>

          {refusal && (
            <p className="status-box status-error feedback-refusal" role="alert">
              {refusal}
            </p>
          )}

          <div className="button-row feedback-buttons">
            <button type="button" className="btn btn-secondary" disabled={submitting} onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="btn btn-primary" disabled={submitting || !fields.message.trim() || limitReached || notConfigured}>
              {submitting ? (
                <>
                  <span className="spinner-small" /> Sending...
                </>
              ) : limitReached ? (
                '🚫 Rate Limit Reached'
              ) : (
                '📤 Send Feedback'
              )}
            </button>
          </div>
        </form>

        <p className="privacy-note">
          <strong>Privacy:</strong> Your feedback helps us improve Dorvalint. Personal information is optional and will only be used to follow up on your
          feedback if needed.
        </p>
      </div>
    </div>
  );
}
