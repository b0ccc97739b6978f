// A trigger store over in-memory storage, a hand clock and a WAV decoder.
import { storeDeps, type StoreDepsOptions } from '../../../lib/testing/store-deps';
import { createTriggerStore } from '../trigger-store';

export function storeFixture(options: StoreDepsOptions = {}) {
  const fixture = storeDeps(options);
  const make = () => createTriggerStore(fixture.deps);
  return { ...fixture, store: make(), make };
}
