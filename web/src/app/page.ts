// One main page: its services, its indications and its wiring to the back
// end, made together. The page script makes it once and starts it.
import { listen as bridgeListen } from '../lib/bridge';
import { createPageState } from './page-state';
import { browserPlatform, createAppServices, type Platform } from './services';
import type { Listen, Log, PageGlobals, ZoomHooks } from './wiring/context';
import { createPageWiring } from './wiring/page-wiring';

export interface PageOptions {
  platform?: Platform;
  listen?: Listen;
  globals?: PageGlobals;
  zoom?: ZoomHooks;
  log?: Log;
  warn?: Log;
  error?: Log;
}

export function createPage(options: PageOptions = {}) {
  const platform = options.platform ?? browserPlatform();
  const services = createAppServices(platform);
  const pageState = createPageState();
  const wiring = createPageWiring({
    whisperClient: services.whisperClient,
    orchestrator: services.orchestrator,
    storage: services.storage,
    page: pageState,
    invoke: services.invoke,
    listen: options.listen ?? ((event, handler) => bridgeListen(event, handler)),
    media: services.media,
    globals: options.globals ?? (globalThis as unknown as PageGlobals),
    zoom: options.zoom,
    now: Date.now,
    log: options.log ?? console.log,
    warn: options.warn ?? console.warn,
    error: options.error ?? console.error,
  });
  return {
    services, pageState, wiring,
    start() {
      services.start();
      wiring.start();
    },
    stop() {
      wiring.teardown();
      services.stop();
    },
  };
}

export type Page = ReturnType<typeof createPage>;
