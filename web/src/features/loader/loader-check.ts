// The start-up loader's check of the speech runtime, once each time the
// loader is shown: at page start, and again while a model switch runs.
import type { Invoke } from '../../lib/bridge';
import { errorText } from '../../lib/errors';
import { createStore } from '../../lib/store';

export const READY_DELAY_MS = 500;

export interface LoaderState {
  status: string;
  progress: number;
  error: string | null;
  diagnostics: string[];
  diagnosticsOpen: boolean;
}

export interface LoaderMode {
  modelSwitching: boolean;
  modelName: string;
}

export interface LoaderReports {
  onServiceReady(): void;
  onError(error: string): void;
  // The health check's report line, each time it answers.
  onHealthReport?(report: string): void;
}

export interface LoaderCheckDeps extends Partial<LoaderReports> {
  invoke: Invoke;
  setTimeout?: (run: () => void, ms: number) => unknown;
  clearTimeout?: (handle: unknown) => void;
  log?: (...args: unknown[]) => void;
}

const firstStatus = ({ modelSwitching, modelName }: LoaderMode) => (modelSwitching ? `Switching to ${modelName} model...` : 'Initializing Dorvalint...');

export function createLoaderCheck(mode: LoaderMode, deps: LoaderCheckDeps) {
  const later = deps.setTimeout ?? ((run, ms) => setTimeout(run, ms));
  const cancel = deps.clearTimeout ?? ((handle) => clearTimeout(handle as ReturnType<typeof setTimeout>));
  const log = deps.log ?? console.log;
  const store = createStore<LoaderState>({ status: firstStatus(mode), progress: 0, error: null, diagnostics: [], diagnosticsOpen: false });
  let run = 0;
  let readyTimer: unknown;
  let reports: Partial<LoaderReports> = {
    onServiceReady: deps.onServiceReady,
    onError: deps.onError,
    onHealthReport: deps.onHealthReport,
  };

  const note = (line: string) => store.set((s) => ({ diagnostics: [...s.diagnostics, line] }));
  const ready = (current: number) => {
    readyTimer = later(() => {
      if (current === run) reports.onServiceReady?.();
    }, READY_DELAY_MS);
  };
  const fail = (current: number, error: string) => {
    if (current !== run) return;
    store.set({ error });
    reports.onError?.(error);
  };

  async function startCheck(current: number): Promise<void> {
    store.set({ status: 'Initializing AI models...', progress: 20 });
    note('Using direct mode for the bundled speech runtime');
    store.set({ status: 'Checking AI model availability...', progress: 40 });
    let answer: unknown;
    try {
      answer = await deps.invoke('check_whisper_health_direct');
    } catch (failure) {
      if (current !== run) return;
      const text = errorText(failure) ?? 'Unknown error occurred';
      note(`❌ Direct health check failed: ${text}`);
      note(`❌ Final error: ${text}`);
      fail(current, text);
      return;
    }
    if (current !== run) return;
    note(`✅ Health check passed: ${String(answer)}`);
    reports.onHealthReport?.(String(answer));
    store.set({ status: 'AI models ready!', progress: 100 });
    note('✅ Direct mode initialization successful');
    ready(current);
  }

  // A failed health check during a switch is reported as a failure: the
  // switched-to model could not be checked, so it is not called ready.
  async function switchCheck(current: number): Promise<void> {
    const { modelName } = mode;
    store.set({ status: `Loading ${modelName} model...`, progress: 20 });
    store.set({ progress: 50 });
    try {
      const answer = await deps.invoke('check_whisper_health_direct');
      if (current !== run) return;
      note(`✅ Health check passed: ${String(answer)}`);
      reports.onHealthReport?.(String(answer));
    } catch (failure) {
      if (current !== run) return;
      const text = errorText(failure) ?? 'Failed to switch model';
      log('❌ Health check after the model switch failed:', text);
      note(`❌ Direct health check failed: ${text}`);
      fail(current, text);
      return;
    }
    store.set({ status: `${modelName} model ready!`, progress: 100 });
    ready(current);
  }

  function start(): void {
    const current = ++run;
    cancel(readyTimer);
    void (mode.modelSwitching ? switchCheck(current) : startCheck(current));
  }

  return {
    store,
    start,
    // Where the outcome goes (the view's current handlers).
    report(to: LoaderReports): void {
      reports = to;
    },
    retry(): void {
      store.set({ status: firstStatus(mode), error: null, progress: 0, diagnostics: [], diagnosticsOpen: false });
      start();
    },
    toggleDiagnostics: () => store.set((s) => ({ diagnosticsOpen: !s.diagnosticsOpen })),
    // The loader went away: nothing it started reports any more.
    stop(): void {
      run++;
      cancel(readyTimer);
    },
  };
}

export type LoaderCheck = ReturnType<typeof createLoaderCheck>;

// This web engine has no speech recognition; the loader says so instead of offering it.
export function hasSpeechRecognition(scope: object = globalThis): boolean {
  return 'SpeechRecognition' in scope || 'webkitSpeechRecognition' in scope;
}
