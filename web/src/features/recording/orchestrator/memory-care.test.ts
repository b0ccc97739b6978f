import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the memory clean-up', () => {
  it('empties the caches under pressure but leaves an open recording to finish', async () => {
    let heap = 0;
    const f = recordingFixture({ usedHeap: () => heap });
    f.whisperClient.start();
    await vi.advanceTimersByTimeAsync(1000);
    await f.orchestrator.startHotkeyRecording();
    heap = 60 * 1024 * 1024;
    f.orchestrator.manageMemory();
    expect(f.saw('⚠️ Memory usage high: 60MB')).toBe(true);
    expect(f.saw('🧠 Aggressive memory cleanup completed')).toBe(true);
    await f.orchestrator.stopHotkeyRecordingAndPaste();
    expect(f.pasted()).toEqual(['Hello there.']);
  });
});
