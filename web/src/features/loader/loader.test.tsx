// @vitest-environment jsdom
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Invoke } from '../../lib/bridge';
import { WhisperServiceLoader } from './components/WhisperServiceLoader';

// A health check that answers each call from the list, in turn.
function healthChecks(...answers: (string | Error | { reject: unknown })[]) {
  let calls = 0;
  const invoke = (async (command: string) => {
    expect(command).toBe('check_whisper_health_direct');
    const answer = answers[Math.min(calls++, answers.length - 1)];
    if (answer instanceof Error) throw answer;
    if (typeof answer === 'object') throw answer.reject;
    return answer;
  }) as unknown as Invoke;
  return { invoke, calls: () => calls };
}

function showLoader(invoke: Invoke, props: { modelSwitching?: boolean; modelName?: string; speechRecognitionAvailable?: boolean } = {}) {
  const onServiceReady = vi.fn();
  const onError = vi.fn();
  render(<WhisperServiceLoader invoke={invoke} onServiceReady={onServiceReady} onError={onError} speechRecognitionAvailable={false} {...props} />);
  return { onServiceReady, onError };
}

describe('the start-up loader', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('checks the runtime and reports ready 500 ms after the check passed', async () => {
    const { onServiceReady } = showLoader(healthChecks('{"ok":true}').invoke);
    expect(screen.getByAltText('Dorvalint')).toHaveAttribute('src', '/dorvalint-logo.png');
    await act(async () => {});
    expect(screen.getByText('AI models ready!')).toBeInTheDocument();
    expect(screen.getByText('100%')).toBeInTheDocument();
    expect(screen.getByText(/we are loading the AI model/)).toBeInTheDocument();
    await act(async () => {
      vi.advanceTimersByTime(499);
    });
    expect(onServiceReady).not.toHaveBeenCalled();
    await act(async () => {
      vi.advanceTimersByTime(1);
    });
    expect(onServiceReady).toHaveBeenCalledOnce();
  });

  it('shows a failed check with its diagnostics, and Retry checks again', async () => {
    const checks = healthChecks({ reject: 'Python runtime not found' }, 'ok');
    const { onServiceReady, onError } = showLoader(checks.invoke);
    await act(async () => {});
    expect(screen.getByText('Failed to Start AI Service')).toBeInTheDocument();
    expect(screen.getByText('Python runtime not found')).toBeInTheDocument();
    expect(onError).toHaveBeenCalledWith('Python runtime not found');
    fireEvent.click(screen.getByText('▶ Show Diagnostics'));
    expect(screen.getByText('Using direct mode for the bundled speech runtime')).toBeInTheDocument();
    expect(screen.getByText('❌ Direct health check failed: Python runtime not found')).toBeInTheDocument();
    expect(screen.getByText('❌ Final error: Python runtime not found')).toBeInTheDocument();
    expect(screen.getByText('▼ Show Diagnostics')).toBeInTheDocument();
    await act(async () => {
      fireEvent.click(screen.getByText('Retry'));
    });
    expect(checks.calls()).toBe(2);
    expect(screen.getByText('AI models ready!')).toBeInTheDocument();
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(onServiceReady).toHaveBeenCalledOnce();
  });

  it('takes "Unknown error occurred" for a rejection without a text', async () => {
    showLoader(healthChecks({ reject: {} }).invoke);
    await act(async () => {});
    expect(screen.getByText('Unknown error occurred')).toBeInTheDocument();
  });

  it('says that this engine has no speech recognition, and still lets the user go on', async () => {
    const { onServiceReady } = showLoader(healthChecks({ reject: 'no runtime' }).invoke);
    await act(async () => {});
    expect(screen.queryByText('Continue with Web Speech API')).toBeNull();
    expect(screen.getByText(/The Web Speech API is not available in this web engine/)).toBeInTheDocument();
    fireEvent.click(screen.getByText('Continue without speech recognition'));
    expect(onServiceReady).toHaveBeenCalledOnce();
  });

  it('offers the Web Speech API where the engine has it', async () => {
    showLoader(healthChecks({ reject: 'no runtime' }).invoke, { speechRecognitionAvailable: true });
    await act(async () => {});
    expect(screen.getByText('Continue with Web Speech API')).toBeInTheDocument();
  });

  it('during a model switch names the model and reports it ready after a passed check', async () => {
    const { onServiceReady } = showLoader(healthChecks('ok').invoke, { modelSwitching: true, modelName: 'small' });
    expect(screen.getByText('Please be patient - we are switching to the small model. This may take a moment.')).toBeInTheDocument();
    await act(async () => {});
    expect(screen.getByText('small model ready!')).toBeInTheDocument();
    await act(async () => {
      vi.advanceTimersByTime(500);
    });
    expect(onServiceReady).toHaveBeenCalledOnce();
  });

  it('during a model switch reports a failed check as a failure, not as ready', async () => {
    const { onServiceReady, onError } = showLoader(healthChecks({ reject: 'model files missing' }).invoke, { modelSwitching: true, modelName: 'tiny' });
    await act(async () => {});
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    expect(screen.queryByText('tiny model ready!')).toBeNull();
    expect(screen.getByText('model files missing')).toBeInTheDocument();
    expect(onError).toHaveBeenCalledWith('model files missing');
    expect(onServiceReady).not.toHaveBeenCalled();
  });

  it('reports nothing once it is gone', async () => {
    let answer!: (text: string) => void;
    const invoke = (() =>
      new Promise((resolve) => {
        answer = resolve;
      })) as unknown as Invoke;
    const onServiceReady = vi.fn();
    const view = render(<WhisperServiceLoader invoke={invoke} onServiceReady={onServiceReady} onError={() => {}} />);
    view.unmount();
    await act(async () => {
      answer('ok');
    });
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    expect(onServiceReady).not.toHaveBeenCalled();
  });
});
