// Repeating timers, injectable so that tests can run them by hand.
export type CancelTimer = () => void;
export type EveryFn = (intervalMs: number, run: () => void) => CancelTimer;

export const realEvery: EveryFn = (intervalMs, run) => {
  const handle = setInterval(run, intervalMs);
  return () => clearInterval(handle);
};
