// Automatic copies of the trigger list in web storage, made before an import.
// They hold no voice data: five copies of recorded samples would fill the
// page's storage and make every later save fail.
import { storageKeys, type KeyValueStorage } from '../../../lib/storage';
import type { Trigger } from '../types';
import { exportTriggers, validateImportData, type TriggerExportFile } from './export-format';

export const BACKUP_PREFIX = 'dorvalint_backup_';
export const BACKUPS_KEPT = 5;

export interface BackupDeps {
  storage: KeyValueStorage;
  now?: () => number;
  log?: (...args: unknown[]) => void;
  warn?: (...args: unknown[]) => void;
}

export function createBackups(deps: BackupDeps) {
  const { storage } = deps;
  const now = deps.now ?? Date.now;
  const log = deps.log ?? console.log;
  const warn = deps.warn ?? console.warn;

  function createBackup(triggers: readonly Trigger[]): string {
    const time = now();
    const key = `${BACKUP_PREFIX}${time}`;
    try {
      storage.setItem(key, JSON.stringify(exportTriggers(triggers, { includeVoiceData: false }, time), null, 2));
    } catch {
      throw new Error('Failed to create backup in localStorage');
    }
    log(`✅ Backup created with key: ${key}`);
    return key;
  }

  function restoreFromBackup(key: string): Trigger[] {
    const text = storage.getItem(key);
    if (text === null) throw new Error('Backup not found');
    let data: unknown;
    try {
      data = JSON.parse(text);
    } catch {
      throw new Error('Invalid backup data: File contains invalid JSON');
    }
    const { valid, errors } = validateImportData(data);
    if (!valid) throw new Error(`Invalid backup data: ${errors.join(', ')}`);
    return (data as TriggerExportFile).triggers as Trigger[];
  }

  function listBackups(): { key: string; timestamp: number; triggerCount: number }[] {
    const backups: { key: string; timestamp: number; triggerCount: number }[] = [];
    for (const key of storageKeys(storage)) {
      if (!key.startsWith(BACKUP_PREFIX)) continue;
      try {
        const data = JSON.parse(storage.getItem(key) ?? '') as TriggerExportFile;
        const timestamp = Number(key.slice(BACKUP_PREFIX.length));
        if (!Array.isArray(data?.triggers) || !Number.isFinite(timestamp)) throw new Error('not a backup');
        backups.push({ key, timestamp, triggerCount: data.triggers.length });
      } catch {
        warn(`⚠️ Invalid backup found: ${key}`);
      }
    }
    return backups.sort((a, b) => b.timestamp - a.timestamp);
  }

  function cleanupOldBackups(): void {
    let removed = 0;
    for (const backup of listBackups().slice(BACKUPS_KEPT)) {
      try {
        storage.removeItem(backup.key);
        removed++;
        log(`🗑️ Removed old backup: ${backup.key}`);
      } catch (failure) {
        warn(`⚠️ Failed to remove old backup: ${backup.key}`, failure);
      }
    }
    if (removed > 0) log(`🧹 Cleaned up ${removed} old backups`);
  }

  return { createBackup, restoreFromBackup, listBackups, cleanupOldBackups };
}

export type Backups = ReturnType<typeof createBackups>;
