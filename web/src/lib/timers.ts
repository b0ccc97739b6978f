// Repeating timers, injectable so that tests can run them by hand.
export type CancelTimer = () => void;
export type EveryFn = (intervalMs: number, run: () => void) => CancelTimer;

export const realEvery: EveryFn = (intervalMs, run) => {
  const handle = setInterval(run, intervalMs);
  return () => clearInterval(handle);
};

// Runs `run` once the page has a quiet moment (two seconds at the latest).
export type WhenIdleFn = (run: () => void) => void;

export const realWhenIdle: WhenIdleFn = (run) => {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(() => run(), { timeout: 2000 });
  else setTimeout(run, 0);
};
