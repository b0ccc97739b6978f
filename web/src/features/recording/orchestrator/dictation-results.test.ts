import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { recordingFixture } from '../testing/recording-fixture';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('the results announced', () => {
  it('reach a listener registered twice under one source once', async () => {
    const f = recordingFixture();
    const seen: string[] = [];
    f.orchestrator.onProcessingResult(() => {
      seen.push('first');
    }, 'page');
    f.orchestrator.onProcessingResult(() => {
      seen.push('second');
    }, 'page');
    await f.orchestrator.processTranscription({ text: 'hi', confidence: 0.9, language: 'en' }, { operationId: 'op_1' });
    expect(seen).toEqual(['second']);
  });

  it('go out once per operation, and an id is forgotten after 100 newer ones', async () => {
    const f = recordingFixture();
    const seen: string[] = [];
    f.orchestrator.onProcessingResult((r) => {
      seen.push(r.operationId);
    }, 'page');
    f.orchestrator.onProcessingResult(() => {
      throw new Error('a broken listener');
    }, 'broken');
    const announce = (id: string) => f.orchestrator.processTranscription({ text: 'hi', confidence: 0.9, language: 'en' }, { operationId: id });
    await announce('op_first');
    await announce('op_first');
    for (let i = 0; i < 100; i++) await announce(`op_${i}`);
    await announce('op_first');
    expect(seen.filter((id) => id === 'op_first')).toHaveLength(2);
    expect(seen).toHaveLength(102);
  });
});
