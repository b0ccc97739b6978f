import { describe, expect, it } from 'vitest';
import { fakeFiles } from '../../lib/testing/fake-files';
import { importMessage } from './file-messages';
import { exportTriggers } from './files/export-format';
import { fileServiceFixture } from './testing/file-service-fixture';
import { storeFixture } from './testing/store-fixture';

// The Triggers tab's message for a file picked in the import dialog, through
// the real file service and its checks.
async function messageFor(contents: string, prepare: (store: ReturnType<typeof storeFixture>['store']) => void = () => {}) {
  const { store, files, service } = fileServiceFixture(fakeFiles({ '/home/ann/picked.json': contents }));
  prepare(store);
  files.willAnswer('/home/ann/picked.json');
  return importMessage(() => service.importTriggersFromFile({ replaceExisting: false, includeVoiceData: true, createBackup: true }));
}

const correctionsExport = JSON.stringify([
  { id: 'c1', correctText: 'Albert Einstein', category: 'names', isActive: true, createdAt: '2026-01-02T10:00:00.000Z' },
  { id: 'c2', correctText: 'Kubernetes', category: 'technical', isActive: true, createdAt: '2026-01-02T10:00:00.000Z' },
]);

const NOW = Date.parse('2026-01-02T10:00:00.000Z');
// An export of triggers with these keywords, as this program writes one.
const exportWith = (keywords: string[]) =>
  JSON.stringify(
    exportTriggers(
      keywords.map((keyword) => ({
        id: `t-${keyword}`,
        keyword,
        replacement: `${keyword} text`,
        category: 'general',
        createdAt: new Date(NOW).toISOString(),
        isActive: true,
        voiceSamples: [],
      })),
      {},
      NOW,
    ),
  );

const exportOf = (triggers: unknown[], version = '1.0.0') =>
  JSON.stringify({ version, exportTimestamp: '2026-01-02T10:00:00.000Z', triggers, metadata: { totalTriggers: triggers.length } });

describe('the message of a trigger import', () => {
  // Each file, the sentence said, and how many details are folded under it.
  it.each<[string, string, string, number]>([
    ['a corrections export (an array)', correctionsExport, '❌ This file is not a trigger export: it has no version, export date or list of triggers.', 3],
    [
      'a corrections export (an object)',
      JSON.stringify({ personalCorrections: JSON.parse(correctionsExport) }),
      '❌ This file is not a trigger export: it has no version, export date or list of triggers.',
      3,
    ],
    ['a JSON text that is no object', '"triggers"', '❌ This file is not a trigger export: it holds no JSON object.', 1],
    ['an export of another version', exportOf([], '2.0.0'), '❌ This trigger export is of version 2.0.0, which this program cannot read (it reads 1.0.0).', 1],
    [
      'a list of entries that are not triggers',
      exportOf([
        { name: 'email', text: 'ann@example.com' },
        { name: 'phone', text: '555 0100' },
      ]),
      '❌ This file is not a trigger export: 2 entries of its list are not a trigger (fields a trigger has are missing or of the wrong kind).',
      10,
    ],
    [
      'one entry that is not a trigger',
      exportOf([{ id: 't1', keyword: 'email', replacement: 'ann@example.com', createdAt: '2026-01-02T10:00:00.000Z', isActive: 'yes' }]),
      '❌ This file is not a trigger export: 1 entry of its list is not a trigger (fields a trigger has are missing or of the wrong kind).',
      1,
    ],
    [
      'an export with a summary of the wrong kind',
      JSON.stringify({ version: '1.0.0', exportTimestamp: '2026-01-02T10:00:00.000Z', triggers: [], metadata: 'none' }),
      '❌ This file is not a trigger export: its export date or summary is not of the kind an export has.',
      1,
    ],
  ])('names what is wrong with %s in one sentence, the checks folded under it', async (_, contents, text, details) => {
    const message = await messageFor(contents);
    expect(typeof message === 'string' ? message : message.text).toBe(text);
    expect(typeof message === 'string' ? [] : message.details).toHaveLength(details);
  });

  it('says a file that is not JSON is no trigger export, with nothing to fold', async () => {
    expect(await messageFor('email: ann@example.com')).toBe('❌ This file is not a trigger export: it is not JSON.');
  });

  // Importing the same file twice is harmless: said as information, not as an error.
  it.each<[string, number, string]>([
    ['two', 2, 'ℹ️ Nothing new: 2 triggers were already there'],
    ['one', 1, 'ℹ️ Nothing new: 1 trigger was already there'],
  ])('says nothing new when all %s triggers were already there', async (_, count, shown) => {
    const keywords = ['email', 'phone'].slice(0, count);
    const message = await messageFor(exportWith(keywords), (store) => {
      for (const keyword of keywords) store.addTrigger(keyword, `my ${keyword}`);
    });
    expect(message).toBe(shown);
  });

  it('keeps the counts of an import that added some', async () => {
    const message = await messageFor(exportWith(['email', 'office']), (store) => store.addTrigger('email', 'mine'));
    expect(message).toBe('✅ Successfully imported 1 trigger (1 skipped)');
  });
});
