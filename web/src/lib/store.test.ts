import { describe, expect, it } from 'vitest';
import { createStore } from './store';

describe('a quiet change', () => {
  it('is read at once and told after the promise work that follows it', async () => {
    const store = createStore({ text: '' });
    const order: string[] = [];
    const told = new Promise<void>((resolve) =>
      store.subscribe(() => {
        order.push(`told: ${store.get().text}`);
        resolve();
      }),
    );
    store.setQuietly({ text: 'a' });
    order.push(`read: ${store.get().text}`);
    await Promise.resolve().then(() => order.push('the next promise step'));
    await told;
    expect(order).toEqual(['read: a', 'the next promise step', 'told: a']);
  });

  it('is told once for several, and a plain change meanwhile tells at once with all of them', () => {
    const tasks: Array<() => void> = [];
    const store = createStore({ a: 0, b: 0 }, (run) => tasks.push(run));
    const seen: Array<{ a: number; b: number }> = [];
    store.subscribe(() => seen.push(store.get()));
    store.setQuietly({ a: 1 });
    store.setQuietly({ a: 2 });
    expect(seen).toEqual([]);
    expect(tasks).toHaveLength(1);
    store.set({ b: 1 });
    expect(seen).toEqual([{ a: 2, b: 1 }]);
    tasks.shift()!();
    expect(seen).toEqual([
      { a: 2, b: 1 },
      { a: 2, b: 1 },
    ]);
  });
});
