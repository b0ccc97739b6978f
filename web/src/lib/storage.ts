// The web storage the page's stores write through, and an in-memory one for
// tests and for windows without web storage.

export interface KeyValueStorage {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export class QuotaExceeded extends Error {
  constructor() {
    super('The quota has been exceeded.');
    this.name = 'QuotaExceededError';
  }
}

// `quota` bounds the total characters of keys and values, as a browser does.
export function createMemoryStorage(initial: Record<string, string> = {}, quota = Infinity): KeyValueStorage {
  const items = new Map<string, string>(Object.entries(initial));
  const used = () => [...items].reduce((sum, [k, v]) => sum + k.length + v.length, 0);
  return {
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem(key, value) {
      const previous = items.get(key);
      if (quota === Infinity) {
        items.set(key, String(value));
        return;
      }
      const after = used() - (previous === undefined ? 0 : key.length + previous.length) + key.length + value.length;
      if (after > quota) throw new QuotaExceeded();
      items.set(key, String(value));
    },
    removeItem: (key) => {
      items.delete(key);
    },
  };
}

// The window's web storage; a window that has none (or refuses it) gets
// storage that lasts as long as the page.
export function defaultStorage(): KeyValueStorage {
  try {
    const storage = (globalThis as { localStorage?: KeyValueStorage }).localStorage;
    if (storage) return storage;
  } catch {
    // Reading localStorage throws where the page may not use it.
  }
  return createMemoryStorage();
}

export function storageKeys(storage: KeyValueStorage): string[] {
  const keys: string[] = [];
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key !== null) keys.push(key);
  }
  return keys;
}
