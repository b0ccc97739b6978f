// Saving the triggers to a file the user picks, and merging a picked file
// back into the trigger store.
import { errorText } from '../../../lib/errors';
import { JSON_FILTERS, type FileAccess } from '../../../lib/files';
import { counted } from '../../../lib/text';
import type { Trigger } from '../types';
import type { Backups } from './backups';
import { exportTriggers, generateExportFilename, processImportedTriggers, validateImportData, type TriggerExportFile } from './export-format';

export interface ImportResult {
  success: boolean;
  message: string;
  triggersImported: number;
  triggersSkipped: number;
  errors: string[];
}

export interface ExportResult {
  success: boolean;
  message: string;
  filePath?: string;
}

export interface ImportableStore {
  getAllTriggers(): Trigger[];
  addTrigger(keyword: string, replacement: string, isActive?: boolean, category?: string): string;
  updateTrigger(id: string, changes: Partial<Trigger>): boolean;
  deleteTrigger(id: string): boolean;
  replaceAllTriggers(list: readonly Trigger[]): boolean;
}

export interface TriggerFileServiceDeps {
  files: FileAccess;
  store: ImportableStore;
  backups: Backups;
  now?: () => number;
  log?: (...args: unknown[]) => void;
  warn?: (...args: unknown[]) => void;
  error?: (...args: unknown[]) => void;
}

export const DEFAULT_EXPORT_DIR = 'Dorvalint';

const failed = (message: string, errors: string[] = []): ImportResult => ({ success: false, message, triggersImported: 0, triggersSkipped: 0, errors });

export function createTriggerFileService(deps: TriggerFileServiceDeps) {
  const { files, store, backups } = deps;
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;
  const error = deps.error ?? console.error;

  async function exportTriggersToFile(triggers: readonly Trigger[], options: { includeVoiceData?: boolean } = {}): Promise<ExportResult> {
    let path: string | null;
    try {
      path = await files.saveDialog({ title: 'Export Dorvalint Triggers', defaultPath: generateExportFilename(now()), filters: JSON_FILTERS });
    } catch {
      path = null;
    }
    if (!path) return { success: false, message: 'Export cancelled' };
    try {
      const data = exportTriggers(triggers, { includeVoiceData: options.includeVoiceData ?? true }, now());
      await files.writeTextFile(path, JSON.stringify(data, null, 2));
      return { success: true, message: `Successfully exported ${counted(triggers.length, 'trigger')} to ${path}`, filePath: path };
    } catch (failure) {
      return { success: false, message: `Failed to export triggers: ${errorText(failure) ?? 'Unknown error'}` };
    }
  }

  // Writes into the "Dorvalint" folder without a dialog. The desktop shell
  // reaches only paths picked in a dialog, so there the write is refused and
  // the export asks for the place after all.
  async function quickExport(triggers: readonly Trigger[], options: { includeVoiceData?: boolean } = {}): Promise<ExportResult> {
    try {
      if (!(await files.exists(DEFAULT_EXPORT_DIR))) {
        await files.mkdir(DEFAULT_EXPORT_DIR);
        log(`📁 Created export directory: ${DEFAULT_EXPORT_DIR}`);
      }
    } catch (failure) {
      warn(`⚠️ Could not create export directory: ${DEFAULT_EXPORT_DIR}`, failure);
    }
    const name = generateExportFilename(now());
    const path = `${DEFAULT_EXPORT_DIR}/${name}`;
    try {
      const data = exportTriggers(triggers, { includeVoiceData: options.includeVoiceData ?? true }, now());
      await files.writeTextFile(path, JSON.stringify(data, null, 2));
    } catch (failure) {
      warn('⚠️ Quick export failed, asking for a place instead:', failure);
      return exportTriggersToFile(triggers, options);
    }
    return { success: true, message: `Quick export completed: ${counted(triggers.length, 'trigger')} saved to ${path}`, filePath: path };
  }

  async function readPickedFile(): Promise<string | null> {
    try {
      return await files.openDialog({ title: 'Import Dorvalint Triggers', multiple: false, filters: JSON_FILTERS });
    } catch {
      return null;
    }
  }

  function applyPlan(data: TriggerExportFile, replaceExisting: boolean, includeVoiceData: boolean) {
    const plan = processImportedTriggers(data.triggers as Trigger[], store.getAllTriggers(), { includeVoiceData });
    let imported = 0;
    let skipped = 0;
    const errors: string[] = [];
    const voiceOf = (t: Trigger) => ({
      voiceSamples: t.voiceSamples ?? [],
      voiceFingerprint: t.voiceFingerprint,
      fingerprintTimestamp: t.fingerprintTimestamp,
    });
    for (const { imported: incoming, existing, withinFile } of plan.conflictingTriggers) {
      // A keyword given twice in one file: the first record counts.
      if (!replaceExisting || withinFile) {
        skipped++;
        continue;
      }
      const changes: Partial<Trigger> = {
        keyword: incoming.keyword,
        replacement: incoming.replacement,
        isActive: incoming.isActive,
        ...(includeVoiceData ? voiceOf(incoming) : {}),
      };
      if (store.updateTrigger(existing.id, changes)) imported++;
      else {
        errors.push(`Failed to update trigger: ${incoming.keyword}`);
        skipped++;
      }
    }
    for (const incoming of plan.triggersToAdd) {
      try {
        const category = typeof incoming.category === 'string' && incoming.category ? incoming.category : 'general';
        // addTrigger throws when the list could not be saved.
        const id = store.addTrigger(incoming.keyword, incoming.replacement, incoming.isActive, category);
        if (includeVoiceData && (incoming.voiceSamples?.length ?? 0) > 0 && !store.updateTrigger(id, voiceOf(incoming))) {
          // A trigger counted as skipped is not left half imported.
          store.deleteTrigger(id);
          throw new Error('The trigger list could not be saved');
        }
        imported++;
      } catch (failure) {
        errors.push(`Failed to add trigger: ${incoming.keyword} - ${errorText(failure) ?? 'Unknown error'}`);
        skipped++;
      }
    }
    backups.cleanupOldBackups();
    return { imported, skipped, errors };
  }

  function rollBack(snapshot: readonly Trigger[]): void {
    log('🔄 Attempting rollback due to import error');
    try {
      if (!store.replaceAllTriggers(snapshot)) throw new Error('the trigger list could not be saved');
    } catch (rollbackFailure) {
      error('❌ Failed to rollback after import error:', rollbackFailure);
    }
  }

  async function importTriggersFromFile(
    options: { replaceExisting?: boolean; includeVoiceData?: boolean; createBackup?: boolean } = {},
  ): Promise<ImportResult> {
    const replaceExisting = options.replaceExisting ?? false;
    const includeVoiceData = options.includeVoiceData ?? true;
    const path = await readPickedFile();
    if (!path) return failed('Import cancelled');
    // Kept in memory, voice data included, to undo a merge that breaks off.
    let snapshot: Trigger[] | undefined;
    try {
      const text = await files.readTextFile(path);
      let data: unknown;
      try {
        data = JSON.parse(text);
      } catch {
        return failed('Invalid JSON format in import file', ['File contains invalid JSON']);
      }
      const validation = validateImportData(data);
      if (!validation.valid) return failed('Import file validation failed', validation.errors);
      if (options.createBackup ?? true) {
        try {
          backups.createBackup(store.getAllTriggers());
        } catch (failure) {
          warn('⚠️ Failed to create backup, proceeding with import:', failure);
        }
      }
      snapshot = store.getAllTriggers().map((t) => structuredClone(t));
      const { imported, skipped, errors } = applyPlan(data as TriggerExportFile, replaceExisting, includeVoiceData);
      const skippedNote = skipped > 0 ? ` (${skipped} skipped)` : '';
      const message = imported > 0 ? `Successfully imported ${counted(imported, 'trigger')}${skippedNote}` : `No triggers were imported${skippedNote}`;
      const success = imported > 0 || (skipped === 0 && errors.length === 0);
      return { success, message, triggersImported: imported, triggersSkipped: skipped, errors };
    } catch (failure) {
      if (snapshot) rollBack(snapshot);
      const message = `Failed to import triggers: ${errorText(failure) ?? 'Unknown error'}`;
      return failed(message, [message]);
    }
  }

  return { exportTriggersToFile, importTriggersFromFile, quickExport };
}

export type TriggerFileService = ReturnType<typeof createTriggerFileService>;
