import { useState, type ReactNode } from 'react';
import { capitalised } from './categories';
import { StatusBox, statusText, type StatusMessage } from './StatusBox';
import { useTimedMessage } from './use-timed-message';

export const EXPORT_MESSAGE_MS = 5000;
export const IMPORT_MESSAGE_MS = 10000;

export interface BackupCardProps {
  // What the list holds, in the plural: "triggers".
  noun: string;
  canExport: boolean;
  // The message to show; none for a dialog the user cancelled.
  onExport(): Promise<string | null>;
  onImport(): Promise<StatusMessage | null>;
  // An import that succeeded changed the list.
  onImported(): void;
  // The lines of help under the buttons.
  children: ReactNode;
}

// A list tab's Backup & Restore card: export and import, both off while one
// runs, and what it came to shown under the buttons for a while.
export function BackupCard({ noun, canExport, onExport, onImport, onImported, children }: BackupCardProps) {
  const [busy, setBusy] = useState<'export' | 'import' | null>(null);
  const [status, showStatus] = useTimedMessage<StatusMessage>();
  const run = async (kind: 'export' | 'import') => {
    setBusy(kind);
    const message = await (kind === 'export' ? onExport() : onImport());
    setBusy(null);
    if (!message) return;
    if (kind === 'import' && statusText(message).startsWith('✅')) onImported();
    showStatus(message, kind === 'export' ? EXPORT_MESSAGE_MS : IMPORT_MESSAGE_MS);
  };
  const name = capitalised(noun);
  return (
    <section className="card">
      <h3>Backup & Restore</h3>
      <div className="button-row">
        <button
          type="button"
          className="btn btn-primary"
          title={`Export all ${noun} and voice training data to a file`}
          disabled={busy !== null || !canExport}
          onClick={() => void run('export')}
        >
          {busy === 'export' ? 'Exporting...' : `📤 Export ${name}`}
        </button>
        <button
          type="button"
          className="btn btn-secondary"
          title={`Import ${noun} and voice training data from a file`}
          disabled={busy !== null}
          onClick={() => void run('import')}
        >
          {busy === 'import' ? 'Importing...' : `📥 Import ${name}`}
        </button>
      </div>
      {/* Beside the buttons: after a long list, the top of the tab is out of sight. */}
      <StatusBox message={status} />
      {children}
    </section>
  );
}
