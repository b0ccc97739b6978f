import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the injector', () => {
  it.each([
    [1500, false, 'Duplicate content detected within 2000ms, ignoring'],
    [2500, true, 'Text pasted successfully via Dorvalint shell.'],
  ])('a repeated text %s ms after the last injection began: pasted %s', async (gap, pasted, message) => {
    const f = recordingFixture();
    await f.injector.injectText('same words');
    vi.advanceTimersByTime(gap);
    expect(await f.injector.injectText('same words')).toMatchObject({ success: pasted, message });
    expect(f.pasted()).toHaveLength(pasted ? 2 : 1);
  });

  it('takes one injection at a time', async () => {
    const f = recordingFixture();
    const done = f.bridge.hold('copy_to_clipboard_and_paste');
    const first = f.injector.injectText('one');
    expect(await f.injector.injectText('two')).toEqual({
      success: false,
      message: 'Already injecting text, ignoring duplicate request',
      reason: 'another paste was under way',
    });
    done();
    expect((await first).success).toBe(true);
  });
});
