// A small observable record: plain modules change it, views subscribe to it.
import { realNextTask, type NextTaskFn } from './timers';

export type Listener = () => void;

export interface Store<S extends object> {
  get(): S;
  // Merges the patch into a new record and tells every subscriber.
  set(patch: Partial<S> | ((current: S) => Partial<S>)): void;
  // Merges the patch at once for every reader, and tells the subscribers in a
  // task of their own after this one: for a change made right before work
  // that must not wait for the views, which draw as soon as they are told.
  setQuietly(patch: Partial<S>): void;
  subscribe(listener: Listener): () => void;
}

export function createStore<S extends object>(initial: S, nextTask: NextTaskFn = realNextTask): Store<S> {
  let state = initial;
  let tellingLater = false;
  const listeners = new Set<Listener>();
  const tell = () => {
    for (const listener of [...listeners]) listener();
  };
  return {
    get: () => state,
    set(patch) {
      const changes = typeof patch === 'function' ? patch(state) : patch;
      state = { ...state, ...changes };
      tell();
    },
    setQuietly(patch) {
      state = { ...state, ...patch };
      if (tellingLater) return;
      tellingLater = true;
      nextTask(() => {
        tellingLater = false;
        tell();
      });
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
