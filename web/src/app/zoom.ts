// The page scale: steps of 0.1 between 0.5 and 2, kept in web storage as the
// number's own decimal text, and applied to the whole page from its top-left
// corner; Ctrl with "-", "0" or "+" anywhere in the page does the same.
import type { KeyValueStorage } from '../lib/storage';

export const ZOOM_STORAGE_KEY = 'zoomLevel';
export const MIN_ZOOM = 0.5;
export const MAX_ZOOM = 2;
const STEP = 0.1;

export interface ZoomDeps {
  storage: KeyValueStorage;
  // Draws the level (the store's zoomLevel) and scales the page.
  apply(level: number): void;
  warn?: (...args: unknown[]) => void;
}

export function createZoom(deps: ZoomDeps) {
  const warn = deps.warn ?? console.warn;
  let level = 1;

  const set = (next: number) => {
    level = next;
    deps.apply(level);
    try {
      deps.storage.setItem(ZOOM_STORAGE_KEY, String(level));
    } catch (failure) {
      warn('Failed to save zoom level:', failure);
    }
  };

  return {
    get level() {
      return level;
    },
    zoomIn: () => set(Math.min(MAX_ZOOM, level + STEP)),
    zoomOut: () => set(Math.max(MIN_ZOOM, level - STEP)),
    reset: () => set(1),
    // The stored level, applied as stored; anything unreadable or out of range is ignored.
    restore() {
      const stored = Number.parseFloat(deps.storage.getItem(ZOOM_STORAGE_KEY) ?? '');
      if (Number.isFinite(stored) && stored >= MIN_ZOOM && stored <= MAX_ZOOM) level = stored;
      deps.apply(level);
    },
  };
}

export type Zoom = ReturnType<typeof createZoom>;

export const zoomPercent = (level: number) => `${Math.round(level * 100)}%`;

// "+" needs Shift on most layouts; "=" on the same key zooms in too, as browsers do.
const ZOOM_KEYS: Record<string, 'zoomIn' | 'zoomOut' | 'reset'> = { '+': 'zoomIn', '=': 'zoomIn', '-': 'zoomOut', '0': 'reset' };

// Takes the zoom shortcuts from key presses anywhere in the page; gives the remover.
export function installZoomKeys(target: Pick<Document, 'addEventListener' | 'removeEventListener'>, zoom: Zoom): () => void {
  const onKey = (event: KeyboardEvent) => {
    if (!event.ctrlKey) return;
    const name = Object.prototype.hasOwnProperty.call(ZOOM_KEYS, event.key) ? ZOOM_KEYS[event.key] : undefined;
    const action = name ? zoom[name] : undefined;
    if (!action) return;
    event.preventDefault();
    action();
  };
  target.addEventListener('keydown', onKey as EventListener);
  return () => target.removeEventListener('keydown', onKey as EventListener);
}

// Scales the page the way the engine's own zoom would, so fixed boxes stay fixed.
export function scalePage(level: number): void {
  document.documentElement.style.setProperty('zoom', String(level));
}
