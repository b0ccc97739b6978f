// The way to the back end's feedback service for the whole page: the hourly
// limit, the submission, and whether the back end has anywhere to send to.
import type { FeedbackData, Invoke } from '../../lib/bridge';
import { errorText } from '../../lib/errors';

export const NOT_CONFIGURED = 'Feedback sending is not configured.';
// Said under it in the form: where the address comes from.
export const NOT_CONFIGURED_HINT = 'Set FEEDBACK_WEBHOOK_URL in the environment or in a .env file to send feedback.';

export interface RateLimitStatus {
  used: number;
  remaining: number;
}

export function createFeedbackChannel(invoke: Invoke) {
  // A back end without an endpoint refuses every submission alike, so once
  // it said so the page does not send again.
  let notConfigured = false;
  return {
    get notConfigured() {
      return notConfigured;
    },
    async rateLimitStatus(): Promise<RateLimitStatus> {
      const answer: unknown = await invoke('get_feedback_rate_limit_status');
      if (!Array.isArray(answer) || answer.length !== 2 || !answer.every((n) => Number.isInteger(n))) {
        throw new Error(`unexpected answer ${JSON.stringify(answer)}`);
      }
      return { used: answer[0], remaining: answer[1] };
    },
    // Asked when the form opens: without an endpoint nothing can be sent.
    async checkConfigured(): Promise<boolean> {
      const configured = (await invoke('is_feedback_configured')) === true;
      if (!configured) notConfigured = true;
      return configured;
    },
    // Rejects with the service's text ("Failed to submit feedback" when it carries none).
    async submit(feedbackData: FeedbackData): Promise<void> {
      try {
        await invoke('submit_feedback', { feedbackData });
      } catch (failure) {
        const text = errorText(failure) ?? 'Failed to submit feedback';
        if (text.includes(NOT_CONFIGURED)) notConfigured = true;
        throw text;
      }
    },
  };
}

export type FeedbackChannel = ReturnType<typeof createFeedbackChannel>;
