// Reads a store from a view; the view renders again when the selected part changes.
import { useSyncExternalStore } from 'react';
import type { Store } from './store';

export function useStore<S extends object, T>(store: Store<S>, select: (state: S) => T): T {
  return useSyncExternalStore(store.subscribe, () => select(store.get()));
}
