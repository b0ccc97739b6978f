// The main window rendered over a page fixture (mock back end, fake
// microphone, in-memory storage), with the page started and, unless asked
// otherwise, the speech service already reported ready.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, vi } from 'vitest';
import type { fakeSampleMedia } from '../../lib/testing/fake-sample-media';
import { App } from '../App';
import { PageProvider, ServicesProvider } from '../services-context';
import { pageFixture, type PageFixture } from './page-fixture';

// A whole window renders in well under a second alone, but several seconds
// when every core is busy (the suite runs files in parallel).
vi.setConfig({ testTimeout: 20000 });

let running: PageFixture | undefined;
afterEach(() => {
  running?.page.stop();
  running = undefined;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

export interface AppViewOptions {
  stored?: Record<string, string>;
  ready?: boolean;
  sample?: ReturnType<typeof fakeSampleMedia>;
  before?(f: PageFixture): void;
}

export async function showApp(options: AppViewOptions = {}) {
  running?.page.stop();
  const f = pageFixture(options.stored, options.sample ? { analyse: options.sample.sample.analyse } : {});
  running = f;
  if (options.before) {
    options.before(f);
    f.page.views.lists.refreshTriggers();
    f.page.views.lists.refreshCorrections();
  }
  f.page.start();
  if (options.ready ?? true) f.page.pageState.store.set({ serviceReady: true });
  const view = render(
    <ServicesProvider services={f.page.services}>
      <PageProvider page={f.page}>
        <App />
      </PageProvider>
    </ServicesProvider>,
  );
  await act(async () => {});
  return { ...f, view };
}

export const openTab = (name: string) => fireEvent.click(screen.getByRole('tab', { name: new RegExp(name) }));
