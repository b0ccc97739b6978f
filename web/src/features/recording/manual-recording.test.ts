import { describe, expect, it } from 'vitest';
import { createManualRecording, type ManualCaptureClient } from './manual-recording';

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function fixture(hotkeyOpen = false) {
  const state = { recording: false, processing: false, transcript: '' };
  const shown: string[] = [];
  const run = deferred<{ text: string } | undefined>();
  const stop = deferred<Blob | undefined>();
  const calls: string[] = [];
  const client: ManualCaptureClient = {
    recordAndTranscribe: () => {
      calls.push('record');
      return run.promise;
    },
    stopRecording: () => {
      calls.push('stop');
      return stop.promise;
    },
  };
  const manual = createManualRecording(
    client,
    {
      get: () => state,
      set: (patch) => {
        Object.assign(state, patch);
        if (patch.transcript !== undefined) shown.push(patch.transcript);
      },
    },
    {
      isOpen: () => hotkeyOpen,
      stop: async () => {
        calls.push('hotkey stop');
      },
    },
  );
  return { state, shown, run, stop, calls, manual };
}

describe('the manual recording', () => {
  it('listens, then shows what the stopped recording said', async () => {
    const f = fixture();
    const started = f.manual.toggle();
    expect(f.state).toMatchObject({ recording: true, transcript: 'Listening...' });
    const stopped = f.manual.toggle();
    expect(f.state).toMatchObject({ processing: true, transcript: 'Processing...' });
    f.stop.resolve(new Blob(['x']));
    await stopped;
    f.run.resolve({ text: 'Hello there.' });
    await started;
    expect(f.state).toEqual({ recording: false, processing: false, transcript: 'Hello there.' });
    expect(f.calls).toEqual(['record', 'stop']);
  });

  it.each([
    ['no result', () => undefined, 'No transcription result'],
    [
      'a failure',
      () => {
        throw new Error('Recording timeout');
      },
      'Error: Recording timeout',
    ],
  ])('shows %s', async (_, answer, shown) => {
    const f = fixture();
    const started = f.manual.start();
    try {
      f.run.resolve(answer() as undefined);
    } catch (failure) {
      f.run.reject(failure);
    }
    await started;
    expect(f.state).toEqual({ recording: false, processing: false, transcript: shown });
  });

  it.each([
    ['yields no recording', (s: ReturnType<typeof fixture>['stop']) => s.resolve(undefined), 'No audio recorded'],
    ['fails', (s: ReturnType<typeof fixture>['stop']) => s.reject(new Error('recorder broke')), 'Error stopping recording: recorder broke'],
  ])('clears both flags when stopping %s', async (_, settle, shown) => {
    const f = fixture();
    void f.manual.start();
    const stopped = f.manual.stop();
    settle(f.stop);
    await stopped;
    expect(f.state).toEqual({ recording: false, processing: false, transcript: shown });
  });

  it('ignores a start while processing and a stop while idle', async () => {
    const f = fixture();
    f.state.processing = true;
    await f.manual.start();
    f.state.processing = false;
    await f.manual.stop();
    expect(f.calls).toEqual([]);
  });

  it('ends a hotkey recording through the hotkey stop, leaving its recorder and indications alone', async () => {
    const f = fixture(true);
    f.state.recording = true; // the hotkey recording's own indication
    await f.manual.toggle();
    expect(f.calls).toEqual(['hotkey stop']);
    expect(f.state).toEqual({ recording: true, processing: false, transcript: '' });
  });
});
