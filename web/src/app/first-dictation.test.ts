// The first dictation of a session: its way from the speech engine's answer
// to the paste runs no code the page has not run before (a function's first
// call waits for the engine to compile it), and what the page did ahead of
// it, while idle, leaves no trace a user or a later dictation could meet (its
// marks of the road are gone once the next press clears them).
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { functionRuns } from '../lib/testing/first-runs';
import type { KeyValueStorage } from '../lib/storage';
import { REHEARSAL_WORDS } from './road-rehearsal';
import { pageFixture } from './testing/page-fixture';

// The clock's timers only: the performance marks stay the engine's own, to be seen.
beforeEach(() => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'setImmediate', 'clearImmediate', 'Date'] }));
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// The page's code of the road, its own answer to a result (the notice, the
// indications, the popups hidden) with it.
const roadCode = (url: string) =>
  /\/web\/src\/(features\/|lib\/|app\/page-state\.ts|app\/wiring\/result-indications\.ts)/.test(url) && !/\/testing\/|\.test\./.test(url);

// The page started, with the work it leaves for idle moments still to do.
async function startingPage() {
  const idle: Array<() => unknown> = [];
  const f = pageFixture({}, { whenIdle: (run) => idle.push(run) });
  f.page.start();
  await vi.advanceTimersByTimeAsync(1000);
  const idleWork = async () => {
    while (idle.length > 0) await idle.shift()!();
    // What that work left for later (a timer of none) runs too.
    await vi.advanceTimersByTimeAsync(10);
  };
  return { f, idleWork };
}

async function startedPage() {
  const { f, idleWork } = await startingPage();
  await idleWork();
  return f;
}

const stored = (storage: KeyValueStorage) =>
  Object.fromEntries(Array.from({ length: storage.length }, (_, i) => storage.key(i)!).map((key) => [key, storage.getItem(key)]));

// The speech engine takes its time, as a real one does, and `answering` runs
// as its answer is handed back.
async function dictation(f: Awaited<ReturnType<typeof startedPage>>, words: string, answering = () => {}) {
  f.bridge.answer(
    'transcribe_audio_persistent',
    () =>
      new Promise((resolve) =>
        setTimeout(() => {
          answering();
          resolve(JSON.stringify({ text: words, language: 'en' }));
        }, 800),
      ),
  );
  f.bridge.emit('start-recording');
  await vi.advanceTimersByTimeAsync(1500);
  f.bridge.emit('stop-and-paste');
  await vi.waitFor(() => expect(f.page.services.orchestrator.isOperationOpen()).toBe(false));
}

it('runs no function for the first time between the engine answering and the paste command', async () => {
  const runs = functionRuns(roadCode);
  try {
    const f = await startedPage();
    let firstRuns: string[] | undefined;
    f.bridge.answer('copy_to_clipboard_and_paste', () => {
      firstRuns = runs.firstRunsSinceMark();
      return null;
    });
    await dictation(f, 'please send the report to the whole team before noon', runs.mark);
    expect(f.pasted()).toEqual(['Please send the report to the whole team before noon.']);
    expect(firstRuns).toEqual([]);
  } finally {
    runs.stop();
  }
}, 60000);

it('leaves no trace of what it ran ahead: no command, no line, nothing kept, no mark in the next dictation, and the same words are pasted next', async () => {
  const { f, idleWork } = await startingPage();
  const { services } = f.page;
  const traces = () => ({
    commands: f.bridge.calls.length,
    lines: [...f.lines],
    stored: stored(f.storage),
    cache: services.cacheService.getStats(),
    paste: services.orchestrator.getPerformanceStats().orchestrator.lastPasteTime,
    injections: services.clipboardInjector.getStats(),
  });
  const before = traces();
  await idleWork();
  expect(traces()).toEqual(before);
  await dictation(f, REHEARSAL_WORDS);
  expect(f.pasted()).toEqual(['We will meet at the office tomorrow morning and then drive to the station together.']);
  // The dictation's own moments, each once: none of the idle run's is left among them.
  const marks = performance.getEntriesByType('mark').map((m) => m.name);
  expect(marks[0]).toBe('dorvalint:start');
  expect(new Set(marks).size).toBe(marks.length);
}, 60000);
