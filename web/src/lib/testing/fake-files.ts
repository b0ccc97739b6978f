// The shell's dialogs and text files, as the shell enforces them: a file is
// reached only at a path picked in a dialog.
import type { FileAccess } from '../files';

export function fakeFiles(initial: Record<string, string> = {}) {
  const files = new Map(Object.entries(initial));
  const picked = new Set<string>();
  const folders = new Set<string>();
  const answers: (string | null | Error)[] = [];
  const dialogs: { kind: 'save' | 'open'; options: unknown }[] = [];
  let failWrites: string | undefined;

  const answer = (kind: 'save' | 'open', options: unknown) => {
    dialogs.push({ kind, options });
    const next = answers.shift() ?? null;
    if (next instanceof Error) return Promise.reject(next.message);
    if (next) picked.add(next);
    return Promise.resolve(next);
  };
  const access: FileAccess = {
    saveDialog: (options) => answer('save', options),
    openDialog: (options) => answer('open', options),
    async readTextFile(path) {
      if (!picked.has(path)) throw `forbidden path: ${path}`;
      const text = files.get(path);
      if (text === undefined) throw `failed to open file at path: ${path}`;
      return text;
    },
    async writeTextFile(path, contents) {
      if (!picked.has(path)) throw `forbidden path: ${path}`;
      if (failWrites) throw failWrites;
      files.set(path, contents);
    },
    async exists(path) {
      if (!picked.has(path)) throw `forbidden path: ${path}`;
      return files.has(path) || folders.has(path);
    },
    async mkdir(path) {
      if (!picked.has(path)) throw `forbidden path: ${path}`;
      folders.add(path);
    },
  };
  return {
    access,
    files,
    dialogs,
    // The next dialog's answer: a path, null for cancel, or an Error for a failure.
    willAnswer: (...next: (string | null | Error)[]) => {
      answers.push(...next);
    },
    failWritesWith: (text: string) => {
      failWrites = text;
    },
    // Lets the page reach a path nobody picked, as a shell without the rule would.
    allow: (...paths: string[]) => {
      for (const path of paths) picked.add(path);
    },
    folders,
  };
}
