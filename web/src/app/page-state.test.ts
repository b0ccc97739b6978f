import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createPageState, NOTICE_MS } from './page-state';

describe('page state', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('keeps each notice its full time, also when it replaced another', () => {
    const page = createPageState();
    page.showNotification('first', 'info');
    vi.advanceTimersByTime(2000);
    page.showNotification('second', 'success');
    vi.advanceTimersByTime(NOTICE_MS - 1);
    expect(page.store.get().notice).toEqual({ message: 'second', type: 'success' });
    vi.advanceTimersByTime(1);
    expect(page.store.get().notice).toBeNull();
  });

  it('tells subscribers of every change and stops when they unsubscribe', () => {
    const page = createPageState();
    const seen: boolean[] = [];
    const stop = page.store.subscribe(() => seen.push(page.store.get().recording));
    page.store.set({ recording: true, processing: true });
    page.resetIndications();
    stop();
    page.store.set({ recording: true });
    expect(seen).toEqual([true, false]);
    expect(page.store.get()).toMatchObject({ recording: true, processing: false, popupShown: false });
  });
});
