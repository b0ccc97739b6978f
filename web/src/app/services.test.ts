import { afterAll, describe, expect, it, vi } from 'vitest';
import { createMemoryStorage } from '../lib/storage';
import { wavDecoding } from '../lib/testing/fake-audio';
import { fakeFiles } from '../lib/testing/fake-files';
import { createTextCorrector } from '../features/transcript';
import { createAppServices } from './services';

describe('the page services', () => {
  const quiet = vi.spyOn(console, 'log').mockImplementation(() => {});
  afterAll(() => quiet.mockRestore());

  it('come up with the default triggers over storage and answer a first transcript', async () => {
    const services = createAppServices();
    services.start();
    expect(services.triggerStore.getAllTriggers().map((t) => t.keyword)).toEqual(['email', 'address', 'phone', 'signature']);
    expect(services.CacheService.getInstance()).toBe(services.cacheService);
    const corrector = createTextCorrector(() => {});
    const text = services.enhanceTranscription(corrector.correctText('please mail it to triga email', { language: 'en' }), 'en');
    expect(services.triggerStore.processText(text)).toBe(`Please mail it to ${services.triggerStore.getTriggerByKeyword('email')!.replacement}.`);
    services.cacheService.dispose();
  });

  it('run no timer until the app starts them, and none after it stops them', () => {
    const running = new Set<number>();
    const every = (interval: number) => { running.add(interval); return () => { running.delete(interval); }; };
    const storage = createMemoryStorage();
    const services = createAppServices({ storage, decoding: wavDecoding().factory, files: fakeFiles().access, every });
    expect(running.size).toBe(0);
    expect(storage.getItem('dorvalint_triggers')).not.toBeNull();
    services.start();
    expect(running.size).toBe(2);
    services.stop();
    expect(running.size).toBe(0);
  });
});
