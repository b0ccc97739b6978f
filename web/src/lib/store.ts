// A small observable record: plain modules change it, views subscribe to it.
export type Listener = () => void;

export interface Store<S extends object> {
  get(): S;
  // Merges the patch into a new record and tells every subscriber.
  set(patch: Partial<S> | ((current: S) => Partial<S>)): void;
  subscribe(listener: Listener): () => void;
}

export function createStore<S extends object>(initial: S): Store<S> {
  let state = initial;
  const listeners = new Set<Listener>();
  return {
    get: () => state,
    set(patch) {
      const changes = typeof patch === 'function' ? patch(state) : patch;
      state = { ...state, ...changes };
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}
