// A dictation road over in-memory storage and a WAV decoder, with every log
// and error line kept instead of printed.
import { storeDeps, type StoreDepsOptions } from '../../lib/testing/store-deps';
import { createPersonalCorrector } from '../../features/corrections';
import { createTextCorrector, createTranscriptionEnhancer } from '../../features/transcript';
import { createTriggerStore } from '../../features/triggers';
import { dictationRoad } from './dictation-road';

export function roadFixture(options: StoreDepsOptions = {}) {
  const fixture = storeDeps(options);
  const quiet = () => {};
  const store = createTriggerStore(fixture.deps);
  const personalCorrector = createPersonalCorrector(store, { error: fixture.deps.error });
  const road = dictationRoad({
    textCorrector: createTextCorrector(quiet),
    enhancer: createTranscriptionEnhancer(quiet),
    store,
    personalCorrector,
  });
  return { ...fixture, store, personalCorrector, road };
}
