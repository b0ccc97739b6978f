// Files the user picks in the shell's dialogs, read and written through the
// shell's text-file access (which only reaches paths picked this way).
import { invoke, type FileFilter, type Invoke } from './bridge';

export type { FileFilter };

export interface FileAccess {
  saveDialog(options: { title?: string; defaultPath?: string; filters?: FileFilter[] }): Promise<string | null>;
  openDialog(options: { title?: string; filters?: FileFilter[]; multiple?: false; directory?: false }): Promise<string | null>;
  readTextFile(path: string): Promise<string>;
  writeTextFile(path: string, contents: string): Promise<void>;
  exists(path: string): Promise<boolean>;
  // Creates the folder with its parents.
  mkdir(path: string): Promise<void>;
}

export function shellFileAccess(call: Invoke = invoke): FileAccess {
  const pathOrNull = (value: unknown) => (typeof value === 'string' && value ? value : null);
  return {
    saveDialog: async (options) => pathOrNull(await call('plugin:dialog|save', { ...options })),
    openDialog: async (options) => pathOrNull(await call('plugin:dialog|open', { multiple: false, directory: false, ...options })),
    readTextFile: async (path) => String(await call('plugin:fs|read_text_file', { path })),
    writeTextFile: async (path, contents) => {
      await call('plugin:fs|write_text_file', { path, contents });
    },
    exists: async (path) => (await call('plugin:fs|exists', { path })) === true,
    mkdir: async (path) => {
      await call('plugin:fs|mkdir', { path, recursive: true });
    },
  };
}

export const JSON_FILTERS: FileFilter[] = [
  { name: 'JSON Files', extensions: ['json'] },
  { name: 'All Files', extensions: ['*'] },
];
