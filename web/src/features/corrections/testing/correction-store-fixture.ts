// The personal corrections over in-memory storage, a hand clock and a WAV decoder.
import { storeDeps, type StoreDepsOptions } from '../../../lib/testing/store-deps';
import { createCorrectionStore } from '../correction-store';

export function correctionStoreFixture(options: StoreDepsOptions = {}) {
  const fixture = storeDeps(options);
  return { ...fixture, store: createCorrectionStore(fixture.deps).operations };
}
