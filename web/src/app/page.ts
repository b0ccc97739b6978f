// One main page: its services, its indications and its wiring to the back
// end, made together. The page script makes it once and starts it.
import { listen as bridgeListen } from '../lib/bridge';
import type { AnalyserFactory } from '../lib/audio/analyser';
import { createPageState } from './page-state';
import { browserPlatform, createAppServices, type Platform } from './services';
import { createViewServices } from './view-services';
import type { Listen, Log, PageGlobals, ZoomHooks } from './wiring/context';
import { createPageWiring } from './wiring/page-wiring';
import { createZoom, installZoomKeys } from './zoom';

export interface PageOptions {
  platform?: Platform;
  listen?: Listen;
  globals?: PageGlobals;
  zoom?: ZoomHooks;
  // The level meter of the views' sample recordings.
  analyse?: AnalyserFactory;
  log?: Log;
  warn?: Log;
  error?: Log;
}

export function createPage(options: PageOptions = {}) {
  const platform = options.platform ?? browserPlatform();
  const services = createAppServices(platform);
  const pageState = createPageState();
  const zoom = createZoom({ storage: services.storage, apply: (zoomLevel) => pageState.store.set({ zoomLevel }) });
  const views = createViewServices(services, pageState, { analyse: options.analyse, log: options.log });
  const wiring = createPageWiring({
    whisperClient: services.whisperClient,
    orchestrator: services.orchestrator,
    storage: services.storage,
    page: pageState,
    invoke: services.invoke,
    listen: options.listen ?? ((event, handler) => bridgeListen(event, handler)),
    media: services.media,
    globals: options.globals ?? (globalThis as unknown as PageGlobals),
    zoom: options.zoom ?? {
      applyStoredZoom: zoom.restore,
      installShortcuts: () => (typeof document === 'undefined' ? () => {} : installZoomKeys(document, zoom)),
    },
    now: Date.now,
    log: options.log ?? console.log,
    warn: options.warn ?? console.warn,
    error: options.error ?? console.error,
  });
  return {
    services,
    pageState,
    wiring,
    zoom,
    views,
    start() {
      services.start();
      wiring.start();
    },
    stop() {
      wiring.teardown();
      views.stop();
      services.stop();
    },
  };
}

export type Page = ReturnType<typeof createPage>;
