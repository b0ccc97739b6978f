// One main page over a mock back end, a fake microphone and in-memory
// storage: its services, indications and wiring, with every log line kept
// (console spies: restore them after each test).
import { wavDecoding } from '../../lib/testing/fake-audio';
import { fakeFiles } from '../../lib/testing/fake-files';
import { fakeMedia } from '../../lib/testing/fake-media';
import { mockBridge } from '../../lib/testing/mock-bridge';
import { vi } from 'vitest';
import { createMemoryStorage } from '../../lib/storage';
import { createPage, type PageOptions } from '../page';
import type { PageGlobals } from '../wiring/context';
import type { Platform } from '../services';

// `whenIdle` is where the page's idle work goes; without it, that work is done on first use.
export function pageFixture(stored: Record<string, string> = {}, options: Pick<PageOptions, 'analyse'> & Pick<Platform, 'whenIdle'> = {}) {
  const bridge = mockBridge();
  const media = fakeMedia();
  const storage = createMemoryStorage(stored);
  const files = fakeFiles();
  const globals: PageGlobals = {};
  const lines: string[] = [];
  const keep = (...args: unknown[]) => {
    lines.push(args.map((a) => (typeof a === 'string' ? a : String(a))).join(' '));
  };
  // The services log to the console; their lines are kept with the wiring's.
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(keep);
  const page = createPage({
    platform: {
      storage,
      decoding: wavDecoding().factory,
      files: files.access,
      media: media.platform,
      invoke: bridge.invoke,
      every: () => () => {},
      whenIdle: options.whenIdle,
    },
    listen: bridge.listen,
    globals,
    log: keep,
    warn: keep,
    error: keep,
    analyse: options.analyse,
  });
  const state = () => page.pageState.store.get();
  return {
    bridge,
    media,
    storage,
    files,
    globals,
    lines,
    page,
    state,
    saw: (text: string) => lines.some((l) => l.includes(text)),
    pasted: () => bridge.argsOf('copy_to_clipboard_and_paste').map((a) => a.text),
    notice: () => state().notice,
  };
}

export type PageFixture = ReturnType<typeof pageFixture>;
