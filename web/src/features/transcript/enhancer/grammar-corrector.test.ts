import { describe, expect, it } from 'vitest';
import { createGrammarCorrector, textHash, CACHE_TTL, MAX_CACHE_SIZE } from './grammar-corrector';

function corrector() {
  let clock = 1_000_000;
  const lines: string[] = [];
  const instance = createGrammarCorrector({ now: () => clock, log: (line) => lines.push(String(line)) });
  return {
    instance,
    lines,
    advance: (ms: number) => {
      clock += ms;
    },
  };
}

describe('grammar corrector', () => {
  it.each([
    ['he were there', 'he was there.', ['Subject-verb agreement: Applied grammar rule', 'Added missing sentence ending']],
    ['There is a cat.', 'there is a cat.', ['Homophone check: Applied grammar rule']],
    [
      'I would of had a apple',
      'I would have had an apple.',
      ['Grammar correction: Applied grammar rule', 'Article correction: Applied grammar rule', 'Added missing sentence ending'],
    ],
    [
      'We left. And then. But why',
      'We left, and then, but why.',
      ['Sentence flow: Applied grammar rule', 'Sentence flow: Applied grammar rule', 'Added missing sentence ending'],
    ],
    ['All good!', 'All good!', []],
  ])('%j gives %j', async (text, correctedText, corrections) => {
    const result = await corrector().instance.correctText(text);
    expect(result).toMatchObject({ correctedText, corrections, source: 'fallback' });
  });

  it('serves the same text in any case and outer space from the cache for 24 hours, not renewed by hits', async () => {
    const { instance, advance, lines } = corrector();
    await instance.correctText('he were there');
    advance(CACHE_TTL - 1);
    const hit = await instance.correctText('  HE WERE THERE ');
    expect(hit).toMatchObject({ correctedText: 'he was there.', source: 'cache', processingTime: 0 });
    expect(lines.some((line) => line.startsWith('🎯 LLM correction cache hit for key: en_'))).toBe(true);
    advance(2);
    expect((await instance.correctText('he were there')).source).toBe('fallback');
  });

  it('keys by language', async () => {
    const { instance } = corrector();
    await instance.correctText('he were there', { language: 'en' });
    expect((await instance.correctText('he were there', { language: 'nl' })).source).toBe('fallback');
  });

  it('drops the earliest stored key when a new one passes the size limit', async () => {
    const { instance } = corrector();
    for (let i = 0; i <= MAX_CACHE_SIZE; i++) await instance.correctText(`text ${i}`);
    expect(instance.cacheSize()).toBe(MAX_CACHE_SIZE);
    expect(instance.hasCached(`en_${textHash('text 0')}`)).toBe(false);
    expect(instance.hasCached(`en_${textHash('text 1')}`)).toBe(true);
  });

  it.each([
    ['', '0'],
    ['a', '61'],
    ['hello', '5e918d2'],
    // Wraps past 32 bits and takes the absolute value.
    ['the quick brown fox', textHashReference('the quick brown fox')],
  ])('hashes %j as %s', (text, hex) => {
    expect(textHash(text)).toBe(hex);
  });
});

function textHashReference(text: string): string {
  let h = 0n;
  for (const unit of text.split('').map((c) => BigInt(c.charCodeAt(0)))) h = BigInt.asIntN(32, h * 31n + unit);
  return (h < 0n ? -h : h).toString(16);
}
