// The capture client, the injector and the orchestrator over a mock back end,
// a fake microphone and in-memory storage, with every log line kept; and the
// steps the tests of a recording take with them.
import { vi } from 'vitest';
import { mockBridge } from '../../../lib/testing/mock-bridge';
import { fakeMedia } from '../../../lib/testing/fake-media';
import { storeDeps } from '../../../lib/testing/store-deps';
import type { KeyValueStorage } from '../../../lib/storage';
import { createPersonalCorrector } from '../../corrections';
import { createTextCorrector, createTranscriptionEnhancer } from '../../transcript';
import { createTriggerStore } from '../../triggers';
import { createCacheService } from '../caches/cache-service';
import { createWhisperClient } from '../capture/whisper-client';
import { createNoiseReducer } from '../noise/noise-reducer';
import { createClipboardInjector } from '../orchestrator/clipboard-injector';
import { createOrchestrator, type ProcessingResult } from '../orchestrator/orchestrator';

export interface RecordingFixtureOptions {
  storage?: KeyValueStorage;
  usedHeap?: () => number;
}

export function recordingFixture(options: RecordingFixtureOptions = {}) {
  const lines: string[] = [];
  const keep = (...args: unknown[]) => {
    lines.push(args.map((a) => (typeof a === 'string' ? a : JSON.stringify(a))).join(' '));
  };
  const bridge = mockBridge();
  const media = fakeMedia();
  const store = storeDeps({ storage: options.storage });
  const storage = store.storage;
  const cacheService = createCacheService({ log: keep, warn: keep });
  const noiseReducer = createNoiseReducer({ createContext: store.decoding.factory, log: keep, error: keep });
  const triggerStore = createTriggerStore({ ...store.deps, now: Date.now });
  const whisperClient = createWhisperClient({
    invoke: bridge.invoke,
    media: media.platform,
    storage,
    cacheService,
    noiseReducer,
    enhancer: createTranscriptionEnhancer(keep),
    textCorrector: createTextCorrector(keep),
    log: keep,
    warn: keep,
    error: keep,
  });
  const injector = createClipboardInjector({ invoke: bridge.invoke, log: keep, warn: keep, error: keep });
  const personalCorrector = createPersonalCorrector(triggerStore, { error: keep });
  const orchestrator = createOrchestrator({
    whisperClient,
    injector,
    triggerStore,
    personalCorrector,
    cacheService,
    invoke: bridge.invoke,
    usedHeap: options.usedHeap ?? (() => 0),
    every: () => () => {},
    log: keep,
    warn: keep,
    error: keep,
  });
  const pasted = () => bridge.argsOf('copy_to_clipboard_and_paste').map((a) => a.text);
  // The speech engine answers this text for the next recordings.
  const engineSays = (text: string, language = 'en') => bridge.answer('transcribe_audio_persistent', () => JSON.stringify({ text, language }));
  return {
    bridge,
    media,
    storage,
    decoding: store.decoding,
    cacheService,
    triggerStore,
    whisperClient,
    injector,
    personalCorrector,
    orchestrator,
    lines,
    pasted,
    engineSays,
    saw: (text: string) => lines.some((l) => l.includes(text)),
  };
}

export type RecordingFixture = ReturnType<typeof recordingFixture>;

// Under fake timers: the same with its microphone streams open and its recorder pool full.
export async function warmCapture(options: RecordingFixtureOptions = {}) {
  const fixture = recordingFixture(options);
  fixture.whisperClient.start();
  await vi.advanceTimersByTimeAsync(1000);
  return fixture;
}

// The same, with every announced result kept.
export async function warmOrchestrator() {
  const fixture = await warmCapture();
  const results: ProcessingResult[] = [];
  fixture.orchestrator.onProcessingResult((r) => {
    results.push(r);
  }, 'test');
  return { ...fixture, results };
}

// One hotkey recording from press to release; `spokenMs` passes between them.
export async function dictate(f: RecordingFixture, spokenMs = 1200) {
  await f.orchestrator.startHotkeyRecording();
  await vi.advanceTimersByTimeAsync(spokenMs);
  await f.orchestrator.stopHotkeyRecordingAndPaste();
}
