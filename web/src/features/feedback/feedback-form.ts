// The feedback form behind its view: fields and their errors, the hourly
// limit as the back end reports it, and the submission.
import { createStore } from '../../lib/store';
import { NOT_CONFIGURED, type FeedbackChannel, type RateLimitStatus } from './feedback-channel';
import { buildFeedbackData, checkFeedback, initialFields, type FeedbackFields, type FieldErrors } from './feedback-checks';

export interface FeedbackFormState {
  fields: FeedbackFields;
  errors: FieldErrors;
  submitting: boolean;
  rateLimit: RateLimitStatus | null;
  rateLimitDialog: boolean;
  notConfigured: boolean;
  // The service's refusal of the last submission, shown inside the open form.
  refusal: string;
}

// The service's texts end in a full stop of their own; the sentence after it needs no second one.
export const refusalText = (error: string) => `❌ Failed to send feedback: ${error.replace(/\.+$/, '')}. Please try again.`;

export type SubmitOutcome =
  { kind: 'sent' } | { kind: 'checked-out' } | { kind: 'rate-limited' } | { kind: 'not-configured' } | { kind: 'failed'; error: string };

export interface FeedbackFormDeps {
  channel: FeedbackChannel;
  now?: () => number;
  log?: (...args: unknown[]) => void;
}

export function createFeedbackForm(deps: FeedbackFormDeps) {
  const { channel } = deps;
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const store = createStore<FeedbackFormState>({
    fields: initialFields(),
    errors: {},
    submitting: false,
    rateLimit: null,
    rateLimitDialog: false,
    notConfigured: channel.notConfigured,
    refusal: '',
  });

  return {
    store,
    // Asked each time the form opens; a failure leaves the header line out.
    async loadRateLimit(): Promise<void> {
      try {
        if (!(await channel.checkConfigured())) store.set({ notConfigured: true });
      } catch (failure) {
        log('Failed to ask whether feedback sending is configured:', failure);
      }
      try {
        store.set({ rateLimit: await channel.rateLimitStatus() });
      } catch (failure) {
        log('Failed to get rate limit status:', failure);
      }
    },
    edit<K extends keyof FeedbackFields>(field: K, value: FeedbackFields[K]): void {
      store.set((s) => {
        const errors = { ...s.errors };
        delete errors[field];
        return { fields: { ...s.fields, [field]: value }, errors };
      });
    },
    async submit(): Promise<SubmitOutcome> {
      const { fields, submitting } = store.get();
      if (submitting || channel.notConfigured) return { kind: 'checked-out' };
      const errors = checkFeedback(fields);
      store.set({ errors });
      if (Object.keys(errors).length > 0) return { kind: 'checked-out' };
      store.set({ submitting: true, refusal: '' });
      try {
        await channel.submit(buildFeedbackData(fields, now()));
        store.set({ fields: initialFields() });
        return { kind: 'sent' };
      } catch (failure) {
        const error = String(failure);
        if (error.includes('already submitted 5 feedback')) {
          store.set({ rateLimitDialog: true });
          return { kind: 'rate-limited' };
        }
        if (error.includes(NOT_CONFIGURED)) {
          store.set({ notConfigured: true });
          return { kind: 'not-configured' };
        }
        store.set({ refusal: refusalText(error) });
        return { kind: 'failed', error };
      } finally {
        store.set({ submitting: false });
      }
    },
    closeRateLimitDialog: () => store.set({ rateLimitDialog: false }),
  };
}

export type FeedbackForm = ReturnType<typeof createFeedbackForm>;
