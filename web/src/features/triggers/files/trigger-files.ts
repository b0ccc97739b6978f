// The trigger export format, the backups and the file service, all over one
// set of backups in web storage.
import type { FileAccess } from '../../../lib/files';
import type { KeyValueStorage } from '../../../lib/storage';
import { createBackups } from './backups';
import * as exportFormat from './export-format';
import { createTriggerFileService, type ImportableStore } from './trigger-file-service';

export interface TriggerFilesDeps {
  storage: KeyValueStorage;
  files: FileAccess;
  store: ImportableStore;
}

export function createTriggerFiles(deps: TriggerFilesDeps) {
  const backups = createBackups({ storage: deps.storage });
  return {
    triggerExporter: { ...exportFormat, ...backups },
    triggerFileService: createTriggerFileService({ files: deps.files, store: deps.store, backups }),
  };
}

export type TriggerFiles = ReturnType<typeof createTriggerFiles>;
export type TriggerExporter = TriggerFiles['triggerExporter'];
