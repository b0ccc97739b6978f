// Places a page's moments on our monotonic clock (monotonicMs): the page's own
// clock (performance.timeOrigin + performance.now()) ticks alike, so one
// offset holds for the page's life; of a few round trips, the shortest places
// it best. Its wall clock (Date.now()) would not do: a machine that brings its
// wall clock into line slews it.
import { monotonicMs } from './wait.mjs';

export async function pageClockOffset(page) {
  let best = { span: Infinity, offset: NaN };
  for (let i = 0; i < 3; i++) {
    const before = monotonicMs();
    const pageNow = await page.evaluate(() => performance.timeOrigin + performance.now());
    const after = monotonicMs();
    if (after - before < best.span) best = { span: after - before, offset: (before + after) / 2 - pageNow };
  }
  return best.offset;
}
