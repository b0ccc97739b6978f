// A correct text with a control character in it is refused when added,
// edited or imported, with the reason the user is shown.
import { describe, expect, it } from 'vitest';
import { importCorrectionsText } from './corrections-file';
import { correctionStoreFixture } from './testing/correction-store-fixture';

const ESCAPE =
  'The correct text contains Escape, an invisible control character. Pasted into a terminal it would act as that key and ' +
  'could run a command. Only tabs and line breaks are allowed.';
const HOSTILE = 'Ann\u001b[201~ touch FILE';
type Store = ReturnType<typeof correctionStoreFixture>['store'];

describe('a correct text with a control character', () => {
  it.each([
    ['added', (store: Store) => store.addPersonalCorrection(HOSTILE)],
    ['edited', (store: Store) => store.updatePersonalCorrection(store.getPersonalCorrectionByCorrectText('Bob')!.id, { correctText: HOSTILE })],
  ])('is refused when %s, and the list stays as it was', (_name, change) => {
    const { store } = correctionStoreFixture();
    store.addPersonalCorrection('Bob');
    const before = JSON.stringify(store.getAllPersonalCorrections());
    expect(() => change(store)).toThrow(ESCAPE);
    expect(JSON.stringify(store.getAllPersonalCorrections())).toBe(before);
  });

  it('is left out of an import with that reason; the other records come in', () => {
    const { store } = correctionStoreFixture();
    const file = [
      { id: 'correction-1-1-a', correctText: HOSTILE },
      { id: 'correction-1-1-b', correctText: 'Nguyễn' },
    ];
    expect(importCorrectionsText(store, JSON.stringify(file), { now: 0 })).toBe('✅ Imported 1 correction with voice training data');
    expect(store.getAllPersonalCorrections().map((c) => c.correctText)).toEqual(['Nguyễn']);
    expect(importCorrectionsText(store, JSON.stringify([file[0]]), { now: 0 })).toBe(`❌ Import failed: Failed to import "${HOSTILE}": ${ESCAPE}`);
  });
});
