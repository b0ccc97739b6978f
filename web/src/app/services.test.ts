import { afterAll, describe, expect, it, vi } from 'vitest';

describe('the page services', () => {
  const quiet = vi.spyOn(console, 'log').mockImplementation(() => {});
  afterAll(() => quiet.mockRestore());

  it('come up with the default triggers over storage and answer a first transcript', async () => {
    const services = await import('./index');
    expect(services.triggerStore.getAllTriggers().map((t) => t.keyword)).toEqual(['email', 'address', 'phone', 'signature']);
    expect(services.CacheService.getInstance()).toBe(services.cacheService);
    const corrector = services.createTextCorrector(() => {});
    const text = services.enhanceTranscription(corrector.correctText('please mail it to triga email', { language: 'en' }), 'en');
    expect(services.triggerStore.processText(text)).toBe(`Please mail it to ${services.triggerStore.getTriggerByKeyword('email')!.replacement}.`);
    services.cacheService.dispose();
  });
});
