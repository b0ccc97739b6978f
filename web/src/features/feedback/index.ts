// Feedback: the About panel with its feedback form, the form's checks, and the
// way to the back end's feedback service.
export { createFeedbackChannel, NOT_CONFIGURED, type FeedbackChannel, type RateLimitStatus } from './feedback-channel';
export { buildFeedbackData, checkFeedback, FEEDBACK_APP_VERSION, initialFields, utf8Length, type FeedbackFields } from './feedback-checks';
export { createFeedbackForm, type FeedbackForm } from './feedback-form';
export { AboutPanel } from './components/AboutPanel';
export { FeedbackModal } from './components/FeedbackModal';
