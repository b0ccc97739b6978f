// What the Triggers tab shows for an export or an import: nothing for a
// cancelled dialog, else the outcome with its mark.
import { errorText } from '../../lib/errors';
import type { ExportResult, ImportResult } from './files/trigger-file-service';

export async function exportMessage(run: () => Promise<ExportResult>): Promise<string> {
  try {
    const result = await run();
    if (result.success) return `✅ ${result.message}`;
    return result.message === 'Export cancelled' ? '' : `❌ ${result.message}`;
  } catch (failure) {
    return `❌ Export failed: ${errorText(failure) ?? 'Unknown error'}`;
  }
}

export async function importMessage(run: () => Promise<ImportResult>): Promise<string> {
  try {
    const result = await run();
    if (result.success) return `✅ ${result.message}`;
    if (result.message === 'Import cancelled') return '';
    return `❌ ${result.errors.length > 0 ? result.errors.join(', ') : result.message}`;
  } catch (failure) {
    return `❌ Import failed: ${errorText(failure) ?? 'Unknown error'}`;
  }
}
