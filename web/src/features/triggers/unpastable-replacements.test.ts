// A replacement with a control character in it is refused at every way into
// the store, with the reason the user is shown, and nothing is stored.
import { describe, expect, it } from 'vitest';
import { validateImportData } from './files/export-format';
import { fileServiceFixture } from './testing/file-service-fixture';
import { storeFixture } from './testing/store-fixture';

const CTRL_C =
  'The replacement text contains Ctrl+C, an invisible control character. Pasted into a terminal it would act as that key and ' +
  'could run a command. Only tabs and line breaks are allowed.';
const HOSTILE = '\u0003        touch FILE\r';

const record = (keyword: string, replacement: string) => ({
  id: `trigger-9-9-${keyword}`,
  keyword,
  replacement,
  createdAt: '2025-06-01T12:00:00.000Z',
  isActive: true,
  category: 'work',
  voiceSamples: [],
});
const exportFile = (triggers: unknown[]) => ({ version: '1.0.0', exportTimestamp: '2026-01-01T00:00:00.000Z', triggers });

describe('a replacement with a control character', () => {
  it.each([
    ['added', (store: ReturnType<typeof storeFixture>['store']) => store.addTrigger('office', HOSTILE)],
    ['edited', (store: ReturnType<typeof storeFixture>['store']) => store.updateTrigger(store.getTriggerByKeyword('email')!.id, { replacement: HOSTILE })],
  ])('is refused when %s, and the list stays as it was', (_name, change) => {
    const { store } = storeFixture();
    const before = JSON.stringify(store.getAllTriggers());
    expect(() => change(store)).toThrow(CTRL_C);
    expect(JSON.stringify(store.getAllTriggers())).toBe(before);
  });

  it('is not kept from a spoken "add trigger" either', () => {
    const { store } = storeFixture();
    expect(store.executeVoiceCommand('add trigger office equals \u001b[201~ ls')).toBe('Failed to save trigger "office".');
    expect(store.getTriggerByKeyword('office')).toBeUndefined();
  });

  it('makes an import file invalid, saying which trigger holds it', () => {
    const file = exportFile([record('fine', 'Room 4\r\nSecond floor\tleft'), record('bad', HOSTILE)]);
    expect(validateImportData(file)).toEqual({ valid: false, errors: [`Trigger 2: ${CTRL_C}`] });
  });

  it('stops the import of the file with that reason and imports nothing', async () => {
    const fixture = fileServiceFixture();
    const { files, service } = fixture;
    files.files.set('/shared.json', JSON.stringify(exportFile([record('office', HOSTILE)])));
    files.willAnswer('/shared.json');
    expect(await service.importTriggersFromFile()).toEqual({
      success: false,
      message: 'Import file validation failed',
      triggersImported: 0,
      triggersSkipped: 0,
      errors: [`Trigger 1: ${CTRL_C}`],
    });
    expect(fixture.store.getTriggerByKeyword('office')).toBeUndefined();
  });
});
