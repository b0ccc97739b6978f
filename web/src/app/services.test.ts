import { afterAll, describe, expect, it, vi } from 'vitest';
import { createMemoryStorage } from '../lib/storage';
import { wavDecoding } from '../lib/testing/fake-audio';
import { fakeFiles } from '../lib/testing/fake-files';
import { fakeMedia } from '../lib/testing/fake-media';
import { createTextCorrector } from '../features/transcript';
import { browserPlatform, createAppServices } from './services';

describe('the page services', () => {
  const quiet = vi.spyOn(console, 'log').mockImplementation(() => {});
  afterAll(() => quiet.mockRestore());

  it('come up with the default triggers over storage and answer a first transcript', async () => {
    const services = createAppServices({ ...browserPlatform(), media: fakeMedia().platform });
    services.start();
    expect(services.triggerStore.getAllTriggers().map((t) => t.keyword)).toEqual(['email', 'address', 'phone', 'signature']);
    expect(services.CacheService.getInstance()).toBe(services.cacheService);
    const corrector = createTextCorrector(() => {});
    const text = services.enhanceTranscription(corrector.correctText('please mail it to triga email', { language: 'en' }), 'en');
    expect(services.triggerStore.processText(text)).toBe(`Please mail it to ${services.triggerStore.getTriggerByKeyword('email')!.replacement}.`);
    services.stop();
  });

  it('run no timer and open no microphone until the app starts them, and none after it stops them', async () => {
    const running = new Set<object>();
    const every = () => {
      const timer = {};
      running.add(timer);
      return () => {
        running.delete(timer);
      };
    };
    const storage = createMemoryStorage();
    const media = fakeMedia();
    const services = createAppServices({
      storage,
      decoding: wavDecoding().factory,
      files: fakeFiles().access,
      every,
      media: media.platform,
    });
    expect(running.size).toBe(0);
    expect(media.streams).toHaveLength(0);
    expect(storage.getItem('dorvalint_triggers')).not.toBeNull();
    services.start();
    // The caches' clean-up and optimisation, the orchestrator's memory check.
    expect(running.size).toBe(3);
    await vi.waitFor(() => expect(media.openStreams()).toHaveLength(1));
    services.stop();
    expect(running.size).toBe(0);
    expect(media.openStreams()).toHaveLength(0);
  });
});
