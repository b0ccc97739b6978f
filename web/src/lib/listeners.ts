// Listeners told a value in turn. One that throws is reported, and the
// others are still told.
export function createListeners<T>(onFailure: (failure: unknown) => void) {
  const listeners = new Set<(value: T) => void>();
  return {
    add(listener: (value: T) => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    tell(value: T): void {
      for (const listener of [...listeners]) {
        try {
          listener(value);
        } catch (failure) {
          onFailure(failure);
        }
      }
    },
  };
}
