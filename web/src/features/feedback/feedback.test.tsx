// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FeedbackData, Invoke } from '../../lib/bridge';
import { AboutPanel } from './components/AboutPanel';
import { createFeedbackChannel } from './feedback-channel';
import { buildFeedbackData, checkFeedback, initialFields, type FeedbackFields } from './feedback-checks';

const fields = (changes: Partial<FeedbackFields>): FeedbackFields => ({ ...initialFields(), message: 'This works well for me.', ...changes });

describe('the feedback checks', () => {
  it.each<[string, Partial<FeedbackFields>, Record<string, string>]>([
    ['a good record', {}, {}],
    ['an empty message', { message: '   ' }, { message: 'Please provide your feedback message' }],
    ['nine characters after trimming', { message: '  123456789  ' }, { message: 'Please provide at least 10 characters of feedback' }],
    ['ten characters', { message: '1234567890' }, {}],
    ['5000 characters', { message: 'a'.repeat(5000) }, {}],
    ['5001 characters', { message: 'a'.repeat(5001) }, { message: 'Message cannot exceed 5000 characters' }],
    // The service counts bytes: 2,000 "é" are 4,000 bytes, 2,600 are 5,200.
    ['2,600 two-byte letters', { message: 'é'.repeat(2600) }, { message: 'Message cannot exceed 5000 characters' }],
    ['five letters of three bytes', { message: '日本語です' }, {}],
    ['a name of 101 characters', { name: 'n'.repeat(101) }, { name: 'Name cannot exceed 100 characters' }],
    ['a name of 51 two-byte letters', { name: 'é'.repeat(51) }, { name: 'Name cannot exceed 100 characters' }],
    ['a name with an at sign (the service refuses it)', { name: 'me@home' }, {}],
    ['a last label of one letter', { email: 'me@example.c' }, { email: 'Please enter a valid email address' }],
    ['no at sign', { email: 'me.example.com' }, { email: 'Please enter a valid email address' }],
    ['a long address', { email: `${'a'.repeat(250)}@x.io` }, { email: 'Email cannot exceed 254 characters' }],
    ['a good address with spaces around', { email: '  me+dorva@mail.example.org ' }, {}],
    ['a rating of 0', { rating: 0 }, { rating: 'Rating must be between 1 and 5' }],
    ['an unknown type', { feedbackType: 'praise' }, { feedbackType: 'Invalid feedback type' }],
    [
      'everything wrong at once',
      { message: 'short', name: 'n'.repeat(101), email: 'x' },
      { message: 'Please provide at least 10 characters of feedback', name: 'Name cannot exceed 100 characters', email: 'Please enter a valid email address' },
    ],
  ])('%s', (_, changes, errors) => {
    expect(checkFeedback(fields(changes))).toEqual(errors);
  });

  it('builds the record the service takes, in its key order', () => {
    const data = buildFeedbackData(
      fields({ name: '  Ann ', email: '', message: '  Works well, thanks!  ', rating: 4, feedbackType: 'bug' }),
      Date.UTC(2026, 0, 2, 3, 4, 5, 6),
    );
    expect(Object.keys(data)).toEqual(['name', 'email', 'feedback_type', 'rating', 'message', 'app_version', 'timestamp']);
    expect(data).toEqual({
      name: 'Ann',
      email: null,
      feedback_type: 'bug',
      rating: 4,
      message: 'Works well, thanks!',
      app_version: '1.0.11',
      timestamp: '2026-01-02T03:04:05.006Z',
    });
  });
});

// The feedback service as the back end answers it: a limit of five an hour,
// its own checks and a configurable endpoint.
function feedbackBackEnd(options: { used?: number; refuse?: string; statusFails?: boolean; configured?: boolean | 'fails' } = {}) {
  let used = options.used ?? 0;
  const sent: FeedbackData[] = [];
  const invoke = (async (command: string, args: { feedbackData?: FeedbackData } = {}) => {
    if (command === 'is_feedback_configured') {
      if (options.configured === 'fails') throw 'Command is_feedback_configured not found';
      return options.configured ?? true;
    }
    if (command === 'get_feedback_rate_limit_status') {
      if (options.statusFails) throw 'Rate limiter error';
      return [used, Math.max(0, 5 - used)];
    }
    if (command === 'submit_feedback') {
      const data = args.feedbackData!;
      if (options.refuse) throw options.refuse;
      if (data.message.toLowerCase().includes('password')) {
        throw 'Message contains potentially sensitive information. Please remove personal data.';
      }
      if (data.name?.includes('@')) throw 'Name field contains invalid characters';
      if (used >= 5) {
        throw 'You have already submitted 5 feedback messages in the past hour. For security reasons, please wait before submitting more feedback.';
      }
      used++;
      sent.push(data);
      return 'Feedback submitted successfully';
    }
    throw `unknown command ${command}`;
  }) as unknown as Invoke;
  return { channel: createFeedbackChannel(invoke), sent };
}

async function openForm(back: ReturnType<typeof feedbackBackEnd>) {
  render(<AboutPanel channel={back.channel} />);
  await act(async () => {
    fireEvent.click(screen.getByText('📝 Click here for feedback'));
  });
  return screen.getByRole('dialog', { name: 'Send Feedback' });
}

const type = (placeholder: string | RegExp, value: string) => fireEvent.change(screen.getByPlaceholderText(placeholder), { target: { value } });
const message = (value: string) => type(/Please share your thoughts/, value);
const send = () =>
  act(async () => {
    fireEvent.click(screen.getByRole('button', { name: /Send Feedback|Rate Limit Reached/ }));
  });

describe('the feedback form', () => {
  beforeEach(() => vi.spyOn(console, 'log').mockImplementation(() => {}));
  afterEach(() => vi.restoreAllMocks());

  it('sends a checked record, shows the thanks and starts empty again', async () => {
    const back = feedbackBackEnd({ used: 2 });
    const form = await openForm(back);
    expect(within(form).getByText('3 of 5 submissions remaining this hour')).toBeInTheDocument();
    type('Your name', 'Ann');
    message('  The hotkey works every time.  ');
    expect(screen.getByText('32/5000 characters')).toBeInTheDocument();
    await send();
    expect(back.sent).toHaveLength(1);
    expect(back.sent[0]).toMatchObject({ name: 'Ann', email: null, message: 'The hotkey works every time.', rating: 5, feedback_type: 'general' });
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('status')).toHaveTextContent('✅ Thank you for your feedback! We appreciate your input.');
    await act(async () => {
      fireEvent.click(screen.getByText('📝 Click here for feedback'));
    });
    expect(screen.getByPlaceholderText('Your name')).toHaveValue('');
  });

  it('sends nothing while a check fails, shows each error under its field, and clears it on edit', async () => {
    const back = feedbackBackEnd();
    await openForm(back);
    message('  123456789 ');
    type('your.email@example.com', 'me@example.c');
    await send();
    expect(back.sent).toHaveLength(0);
    expect(screen.getByText('Please provide at least 10 characters of feedback')).toBeInTheDocument();
    expect(screen.getByText('Please enter a valid email address')).toBeInTheDocument();
    type('your.email@example.com', 'me@example.com');
    expect(screen.queryByText('Please enter a valid email address')).toBeNull();
    expect(screen.getByText('Please provide at least 10 characters of feedback')).toBeInTheDocument();
  });

  it('keeps the submit button off while the message is blank', async () => {
    await openForm(feedbackBackEnd());
    expect(screen.getByRole('button', { name: '📤 Send Feedback' })).toBeDisabled();
    message('   ');
    expect(screen.getByRole('button', { name: '📤 Send Feedback' })).toBeDisabled();
  });

  it.each([
    [
      'a message with "password"',
      'My password is in the clipboard sometimes.',
      '',
      '',
      '❌ Failed to send feedback: Message contains potentially sensitive information. Please remove personal data. Please try again.',
    ],
    [
      'a name with an at sign',
      'The hotkey works every time.',
      'me@home',
      '',
      '❌ Failed to send feedback: Name field contains invalid characters. Please try again.',
    ],
    [
      'an unreachable endpoint',
      'The hotkey works every time.',
      '',
      'Unable to connect to feedback service. Please check your internet connection.',
      '❌ Failed to send feedback: Unable to connect to feedback service. Please check your internet connection. Please try again.',
    ],
  ])('shows the service refusing %s with its own text, inside the open form', async (_, text, name, refuse, shown) => {
    const back = feedbackBackEnd(refuse ? { refuse } : {});
    const form = await openForm(back);
    message(text);
    if (name) type('Your name', name);
    await send();
    expect(within(form).getByRole('alert')).toHaveTextContent(shown);
    expect(within(form).getByRole('alert').textContent).toBe(shown);
    expect(screen.queryByRole('status')).toBeNull();
    // It stays while the user mends the text, and goes with the next submission.
    message('The hotkey works every single time.');
    type('Your name', '');
    expect(within(form).getByRole('alert')).toHaveTextContent(shown);
    if (!refuse) {
      await send();
      expect(screen.queryByRole('alert')).toBeNull();
    }
  });

  it('opens the rate-limit dialog for a sixth submission within the hour', async () => {
    const back = feedbackBackEnd({ used: 5, statusFails: true });
    await openForm(back);
    // The status could not be read: no header line, and the button stays usable.
    expect(screen.queryByText(/submissions remaining/)).toBeNull();
    message('One more thought about the hotkey.');
    await send();
    expect(screen.getByText('⚠️ Rate Limit Reached')).toBeInTheDocument();
    expect(
      screen.getByText('You have already submitted 5 feedback messages in the past hour. For security reasons, please wait before submitting more feedback.'),
    ).toBeInTheDocument();
    fireEvent.click(screen.getByText('OK, I understand'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the reached limit in the header and keeps the button off', async () => {
    await openForm(feedbackBackEnd({ used: 5 }));
    expect(screen.getByText('Rate limit reached (5/5) - Please wait')).toBeInTheDocument();
    message('One more thought about the hotkey.');
    expect(screen.getByRole('button', { name: '🚫 Rate Limit Reached' })).toBeDisabled();
  });

  const NOT_CONFIGURED_LINE = 'Feedback sending is not configured. Set FEEDBACK_WEBHOOK_URL in the environment or in a .env file to send feedback.';

  // Said as the form opens when the back end has nowhere to send to; found out
  // at the first submission when it could not be asked.
  it.each<[string, { configured?: boolean | 'fails'; refuse?: string }, boolean]>([
    ['the back end says so when the form opens', { configured: false }, true],
    ['only the submission finds it out', { configured: 'fails', refuse: 'Feedback sending is not configured.' }, false],
  ])('says that feedback sending is not configured and sends nothing more: %s', async (_, answers, atOpen) => {
    const back = feedbackBackEnd(answers);
    await openForm(back);
    message('The hotkey works every time.');
    expect(screen.queryByText(NOT_CONFIGURED_LINE) !== null).toBe(atOpen);
    if (atOpen) {
      expect(screen.queryByText(/submissions remaining this hour/)).toBeNull();
      expect(screen.getByRole('button', { name: '📤 Send Feedback' })).toBeDisabled();
    }
    await send();
    expect(screen.getByText(NOT_CONFIGURED_LINE)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '📤 Send Feedback' })).toBeDisabled();
    expect(screen.queryByText(/Failed to send feedback/)).toBeNull();
    expect(back.channel.notConfigured).toBe(true);
    expect(back.sent).toEqual([]);
  });

  it('keeps its fields when closed and opened again, and closes on a click outside it', async () => {
    await openForm(feedbackBackEnd());
    message('Half a thought');
    fireEvent.mouseDown(document.querySelector('.feedback-overlay')!);
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => {
      fireEvent.click(screen.getByText('📝 Click here for feedback'));
    });
    expect(screen.getByPlaceholderText(/Please share your thoughts/)).toHaveValue('Half a thought');
  });
});

describe('the About panel', () => {
  it('names the platform the program runs on', () => {
    render(<AboutPanel channel={feedbackBackEnd({}).channel} />);
    expect(screen.getByText('Platform:').nextSibling).toHaveTextContent('Linux (X11)');
  });
});
