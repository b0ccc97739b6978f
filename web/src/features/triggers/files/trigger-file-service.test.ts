import { describe, expect, it } from 'vitest';
import { QuotaExceeded, storageKeys, type KeyValueStorage } from '../../../lib/storage';
import { fileServiceFixture } from '../testing/file-service-fixture';
import { createBackups, BACKUP_PREFIX } from './backups';
import { generateExportFilename } from './export-format';
import { createTriggerFileService } from './trigger-file-service';
import type { Trigger } from '../types';

const setup = () => fileServiceFixture();

// Storage that refuses any value longer than `limit` characters, as a full one does.
function limitWrites(storage: KeyValueStorage, limit: number) {
  const write = storage.setItem.bind(storage);
  storage.setItem = (key, value) => {
    if (value.length > limit) throw new QuotaExceeded();
    write(key, value);
  };
}

const record = (keyword: string, extra: Partial<Trigger> = {}) => ({
  id: `trigger-9-9-${keyword}`,
  keyword,
  replacement: `${keyword} text`,
  createdAt: '2025-06-01T12:00:00.000Z',
  isActive: true,
  category: 'work',
  voiceSamples: [],
  ...extra,
});
const exportText = (triggers: unknown[]) => JSON.stringify({ version: '1.0.0', exportTimestamp: '2026-01-01T00:00:00.000Z', triggers });
const SAMPLE = 'data:audio/webm;base64,GkXfow==';

describe('exportTriggersToFile', () => {
  it('asks for a path with the generated name and writes the export there', async () => {
    const { service, files, store } = setup();
    files.willAnswer('/home/u/out.json');
    const result = await service.exportTriggersToFile(store.getAllTriggers(), { includeVoiceData: false });
    expect(result).toEqual({ success: true, message: 'Successfully exported 4 triggers to /home/u/out.json', filePath: '/home/u/out.json' });
    expect(files.dialogs[0].options).toMatchObject({
      title: 'Export Dorvalint Triggers',
      defaultPath: expect.stringMatching(/^dorvalint-triggers-2026-01-02-\d\d-04-05\.json$/),
      filters: [
        { name: 'JSON Files', extensions: ['json'] },
        { name: 'All Files', extensions: ['*'] },
      ],
    });
    const written = files.files.get('/home/u/out.json')!;
    expect(written.split('\n')[1]).toBe('  "version": "1.0.0",');
    expect(JSON.parse(written).triggers[0].voiceSamples).toBeUndefined();
  });

  it.each([
    [1, 'Successfully exported 1 trigger to /t.json'],
    [0, 'Successfully exported 0 triggers to /t.json'],
  ])('counts %i exported triggers in the right number', async (count, message) => {
    const { service, files, store } = setup();
    files.willAnswer('/t.json');
    expect((await service.exportTriggersToFile(store.getAllTriggers().slice(0, count))).message).toBe(message);
  });

  it.each([
    ['a cancelled dialog', null, undefined, 'Export cancelled'],
    ['a failing dialog', new Error('no dialog'), undefined, 'Export cancelled'],
    ['a refused write', '/x.json', 'disk full', 'Failed to export triggers: disk full'],
  ])('answers %s as a failure', async (_name, answer, writeError, message) => {
    const { service, files, store } = setup();
    files.willAnswer(answer as string | null | Error);
    if (writeError) files.failWritesWith(writeError);
    expect(await service.exportTriggersToFile(store.getAllTriggers())).toEqual({ success: false, message });
  });
});

describe('importTriggersFromFile', () => {
  it.each([
    ['a cancelled dialog', undefined, { success: false, message: 'Import cancelled', errors: [] }],
    ['text that is not JSON', '{oops', { success: false, message: 'Invalid JSON format in import file', errors: ['File contains invalid JSON'] }],
    [
      'a file of another version',
      JSON.stringify({ version: '2.0.0', exportTimestamp: '2026-01-01', triggers: [] }),
      { success: false, message: 'Import file validation failed', errors: ['Unsupported version: 2.0.0. Supported versions: 1.0.0'] },
    ],
    ['an empty trigger list', exportText([]), { success: true, message: 'No triggers were imported', errors: [] }],
  ])('answers %s', async (_name, contents, expected) => {
    const { service, files, storage } = setup();
    if (contents !== undefined) {
      files.files.set('/in.json', contents);
      files.willAnswer('/in.json');
    }
    expect(await service.importTriggersFromFile()).toEqual({ triggersImported: 0, triggersSkipped: 0, ...expected });
    expect(storageKeys(storage).some((k) => k.startsWith(BACKUP_PREFIX))).toBe(contents === exportText([]));
  });

  it('answers a failed read with the shell text', async () => {
    const { service, files } = setup();
    files.willAnswer('/missing.json');
    expect(await service.importTriggersFromFile()).toEqual({
      success: false,
      message: 'Failed to import triggers: failed to open file at path: /missing.json',
      triggersImported: 0,
      triggersSkipped: 0,
      errors: ['Failed to import triggers: failed to open file at path: /missing.json'],
    });
  });

  it('skips an existing keyword unless asked to replace it', async () => {
    const { service, files, store } = setup();
    files.files.set('/in.json', exportText([record('Email')]));
    files.willAnswer('/in.json', '/in.json');
    expect(await service.importTriggersFromFile()).toEqual({
      success: false,
      message: 'No triggers were imported (1 skipped)',
      triggersImported: 0,
      triggersSkipped: 1,
      errors: [],
    });
    const email = store.getTriggerByKeyword('email')!;
    expect(await service.importTriggersFromFile({ replaceExisting: true })).toMatchObject({
      success: true,
      message: 'Successfully imported 1 trigger',
      triggersImported: 1,
    });
    expect(store.getTriggerByKeyword('email')).toMatchObject({ id: email.id, replacement: 'Email text' });
  });

  it('adds new triggers with fresh ids, trimmed keywords and their voice data, skipping repeats in the file', async () => {
    const { service, files, store } = setup();
    files.files.set(
      '/in.json',
      exportText([
        record('  Coffee ', { replacement: 'coffee text', voiceSamples: [SAMPLE], voiceFingerprint: [4, 5], fingerprintTimestamp: 77 }),
        record('coffee', { replacement: 'second' }),
        record('tea', { category: undefined, isActive: false }),
      ]),
    );
    files.willAnswer('/in.json');
    expect(await service.importTriggersFromFile()).toMatchObject({
      success: true,
      message: 'Successfully imported 2 triggers (1 skipped)',
      triggersImported: 2,
      triggersSkipped: 1,
    });
    expect(store.getTriggerByKeyword('coffee')).toMatchObject({
      replacement: 'coffee text',
      category: 'work',
      voiceSamples: [SAMPLE],
      voiceFingerprint: [4, 5],
      fingerprintTimestamp: 77,
    });
    expect(store.getTriggerByKeyword('coffee')!.id).not.toBe('trigger-9-9-  Coffee ');
    expect(store.getTriggerByKeyword('tea')).toMatchObject({ category: 'general', isActive: false });
  });

  it('leaves voice data out when asked to', async () => {
    const { service, files, store } = setup();
    files.files.set('/in.json', exportText([record('coffee', { voiceSamples: [SAMPLE], voiceFingerprint: [4] })]));
    files.willAnswer('/in.json');
    await service.importTriggersFromFile({ includeVoiceData: false });
    expect(store.getTriggerByKeyword('coffee')).toMatchObject({ voiceSamples: [] });
    expect(store.getTriggerByKeyword('coffee')!.voiceFingerprint).toBeUndefined();
  });

  it('keeps the five newest backups after seven imports, without voice data', async () => {
    const { service, files, store, advance, storage, backups } = setup();
    await store.addVoiceSample(store.getTriggerByKeyword('email')!.id, new Blob([new Uint8Array(8)], { type: 'audio/webm' }));
    files.files.set('/in.json', exportText([]));
    for (let i = 0; i < 7; i++) {
      files.willAnswer('/in.json');
      await service.importTriggersFromFile();
      advance(1000);
    }
    const listed = backups.listBackups();
    expect(listed).toHaveLength(5);
    expect(listed[0].timestamp - listed[4].timestamp).toBe(4000);
    expect(listed.every((b) => b.triggerCount === 4)).toBe(true);
    const backup = JSON.parse(storage.getItem(listed[0].key)!);
    expect(backup.triggers[0].voiceSamples).toBeUndefined();
    expect(backup.metadata.triggersWithVoiceData).toBe(1);
    expect(backups.restoreFromBackup(listed[0].key).map((t) => t.keyword)).toEqual(['email', 'address', 'phone', 'signature']);
  });

  it('puts the trigger list back, voice data included, when a merge breaks off', async () => {
    const { files, store, backups } = setup();
    await store.addVoiceSample(store.getTriggerByKeyword('email')!.id, new Blob([new Uint8Array(8)], { type: 'audio/webm' }));
    const before = JSON.stringify(store.getAllTriggers());
    const breaking = {
      ...store,
      updateTrigger: (id: string, changes: Partial<Trigger>) => {
        store.updateTrigger(id, changes);
        throw new Error('storage went away');
      },
    };
    const service = createTriggerFileService({ files: files.access, store: breaking, backups, log: () => {}, warn: () => {}, error: () => {} });
    files.files.set('/in.json', exportText([record('email'), record('new one')]));
    files.willAnswer('/in.json');
    const result = await service.importTriggersFromFile({ replaceExisting: true });
    expect(result).toMatchObject({ success: false, message: 'Failed to import triggers: storage went away' });
    expect(JSON.stringify(store.getAllTriggers())).toBe(before);
  });
});

describe('an import that storage cannot hold', () => {
  it.each([
    ['a new trigger', 0, [record('coffee')]],
    ['the voice data of a new trigger', 600, [record('coffee', { voiceSamples: [`data:audio/webm;base64,${'A'.repeat(4000)}`] })]],
  ])('counts %s as skipped and keeps none of it', async (_name, room, triggers) => {
    const { service, files, store, storage } = setup();
    const before = JSON.stringify(store.getAllTriggers());
    limitWrites(storage, before.length + room);
    files.files.set('/in.json', exportText(triggers));
    files.willAnswer('/in.json');
    expect(await service.importTriggersFromFile()).toEqual({
      success: false,
      message: 'No triggers were imported (1 skipped)',
      triggersImported: 0,
      triggersSkipped: 1,
      errors: ['Failed to add trigger: coffee - The trigger list could not be saved'],
    });
    expect(store.getTriggerByKeyword('coffee')).toBeUndefined();
    expect(storage.getItem('dorvalint_triggers')).toBe(before);
  });
});

describe('quickExport', () => {
  it('ends in the dialog export where the shell reaches only picked paths', async () => {
    const { service, files, store, said } = setup();
    files.willAnswer('/home/u/picked.json');
    expect(await service.quickExport(store.getAllTriggers())).toEqual({
      success: true,
      message: 'Successfully exported 4 triggers to /home/u/picked.json',
      filePath: '/home/u/picked.json',
    });
    expect(files.dialogs.map((d) => (d.options as { title: string }).title)).toEqual(['Export Dorvalint Triggers']);
    expect(said).toContain('⚠️ Quick export failed, asking for a place instead:');
    expect(JSON.parse(files.files.get('/home/u/picked.json')!).triggers).toHaveLength(4);
  });

  it('writes into the Dorvalint folder, making it first, where the shell lets it', async () => {
    const { service, files, store, said, now } = setup();
    const path = `Dorvalint/${generateExportFilename(now())}`;
    files.allow('Dorvalint', path);
    expect(await service.quickExport(store.getAllTriggers(), { includeVoiceData: false })).toEqual({
      success: true,
      message: `Quick export completed: 4 triggers saved to ${path}`,
      filePath: path,
    });
    expect(said).toEqual(['📁 Created export directory: Dorvalint']);
    expect(files.folders.has('Dorvalint')).toBe(true);
    expect(JSON.parse(files.files.get(path)!).metadata.exportOptions).toEqual({ includeVoiceData: false, includeFingerprints: false });
    expect(files.dialogs).toEqual([]);
    await service.quickExport(store.getAllTriggers());
    expect(said).toEqual(['📁 Created export directory: Dorvalint']);
  });
});

describe('round trip', () => {
  it('brings triggers with recorded samples back into another store', async () => {
    const from = setup();
    const email = from.store.getTriggerByKeyword('email')!;
    await from.store.addVoiceSample(email.id, new Blob([new Uint8Array([1, 2, 3])], { type: 'audio/webm;codecs=opus' }));
    from.files.willAnswer('/t.json');
    await from.service.exportTriggersToFile(from.store.getAllTriggers());
    const to = setup();
    for (const t of to.store.getAllTriggers()) to.store.deleteTrigger(t.id);
    to.files.files.set('/t.json', from.files.files.get('/t.json')!);
    to.files.willAnswer('/t.json');
    expect(await to.service.importTriggersFromFile()).toMatchObject({ success: true, triggersImported: 4, errors: [] });
    const copy = to.store.getTriggerByKeyword('email')!;
    expect(copy.voiceSamples).toEqual(['data:audio/webm;codecs=opus;base64,AQID']);
    expect(copy.voiceFingerprint).toEqual(from.store.getTriggerById(email.id)!.voiceFingerprint);
  });
});

describe('backups', () => {
  it('restores, refuses and lists as told', () => {
    const { backups, storage, store, lines } = setup();
    const warned: string[] = [];
    const own = createBackups({ storage, now: () => 5, log: (l) => lines.push(String(l)), warn: (l) => warned.push(String(l)) });
    const key = own.createBackup(store.getAllTriggers());
    expect(key).toBe('dorvalint_backup_5');
    expect(() => backups.restoreFromBackup('dorvalint_backup_1')).toThrow('Backup not found');
    storage.setItem('dorvalint_backup_2', '{"version":"9"}');
    expect(() => backups.restoreFromBackup('dorvalint_backup_2')).toThrow(
      'Invalid backup data: Unsupported version: 9. Supported versions: 1.0.0, Missing or invalid exportTimestamp field, Missing or invalid triggers array',
    );
    storage.setItem('dorvalint_backup_3', 'junk');
    expect(own.listBackups().map((b) => b.key)).toEqual(['dorvalint_backup_5']);
    expect(warned).toEqual(['⚠️ Invalid backup found: dorvalint_backup_2', '⚠️ Invalid backup found: dorvalint_backup_3']);
  });
});
