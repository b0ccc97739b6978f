// The end-to-end tests' two ways to let time pass: a pause of a given length,
// only where the time itself is what a test is about (a key held, a page kept
// busy), and a bounded wait for a condition everywhere else.
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The monotonic clock in ms (CLOCK_MONOTONIC, as a Python child's time.monotonic_ns): durations
// are measured on it, since a machine bringing its wall clock into line slews that one.
export const monotonicMs = () => Number(process.hrtime.bigint()) / 1e6;

export async function waitFor(check, timeoutMs = 10000, what = 'condition') {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await check();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}
