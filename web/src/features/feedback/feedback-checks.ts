// The feedback form's checks, made before anything is sent. Lengths are
// counted in UTF-8 bytes, as the feedback service counts them, so the form
// never accepts a text the service refuses for its length.
import type { FeedbackData } from '../../lib/bridge';

export const FEEDBACK_TYPES = ['general', 'bug', 'feature', 'performance'] as const;
export const MESSAGE_MIN = 10;
export const MESSAGE_MAX = 5000;
export const NAME_MAX = 100;
export const EMAIL_MAX = 254;
// The version the feedback record carries (the About panel shows its own).
export const FEEDBACK_APP_VERSION = '1.0.11';

export interface FeedbackFields {
  name: string;
  email: string;
  feedbackType: string;
  rating: number;
  message: string;
}

export type FieldErrors = Partial<Record<'name' | 'email' | 'message' | 'rating' | 'feedbackType', string>>;

export const initialFields = (): FeedbackFields => ({ name: '', email: '', feedbackType: 'general', rating: 5, message: '' });

const encoder = new TextEncoder();
export const utf8Length = (text: string) => encoder.encode(text).length;

const EMAIL = /^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$/;

export function checkFeedback(fields: FeedbackFields): FieldErrors {
  const errors: FieldErrors = {};
  const message = fields.message.trim();
  if (!message) errors.message = 'Please provide your feedback message';
  else if (utf8Length(message) < MESSAGE_MIN) errors.message = 'Please provide at least 10 characters of feedback';
  else if (utf8Length(message) > MESSAGE_MAX) errors.message = 'Message cannot exceed 5000 characters';
  if (utf8Length(fields.name.trim()) > NAME_MAX) errors.name = 'Name cannot exceed 100 characters';
  const email = fields.email.trim();
  if (email) {
    if (utf8Length(email) > EMAIL_MAX) errors.email = 'Email cannot exceed 254 characters';
    else if (!EMAIL.test(email)) errors.email = 'Please enter a valid email address';
  }
  if (!Number.isInteger(fields.rating) || fields.rating < 1 || fields.rating > 5) errors.rating = 'Rating must be between 1 and 5';
  if (!(FEEDBACK_TYPES as readonly string[]).includes(fields.feedbackType)) errors.feedbackType = 'Invalid feedback type';
  return errors;
}

export function buildFeedbackData(fields: FeedbackFields, now: number = Date.now()): FeedbackData {
  const name = fields.name.trim();
  const email = fields.email.trim();
  return {
    name: name || null,
    email: email || null,
    feedback_type: fields.feedbackType,
    rating: fields.rating,
    message: fields.message.trim(),
    app_version: FEEDBACK_APP_VERSION,
    timestamp: new Date(now).toISOString(),
  };
}
