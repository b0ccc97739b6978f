// Repeating timers, injectable so that tests can run them by hand.
export type CancelTimer = () => void;
export type EveryFn = (intervalMs: number, run: () => void) => CancelTimer;

export const realEvery: EveryFn = (intervalMs, run) => {
  const handle = setInterval(run, intervalMs);
  return () => clearInterval(handle);
};

// Runs `run` once the page has a quiet moment (two seconds at the latest).
// What it answers (a promise, for work that goes on) is not waited for.
export type WhenIdleFn = (run: () => unknown) => void;

export const realWhenIdle: WhenIdleFn = (run) => {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(() => run(), { timeout: 2000 });
  else setTimeout(run, 0);
};

// Runs `run` in a task of its own, after the current one and the promise work
// it leaves; unlike a timer, it is not held back while the page is hidden.
export type NextTaskFn = (run: () => void) => void;

export const realNextTask: NextTaskFn = (run) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    channel.port1.close();
    run();
  };
  channel.port2.postMessage(null);
};
