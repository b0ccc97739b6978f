// What the Triggers tab shows for an export or an import: nothing for a
// cancelled dialog, else the outcome with its mark. A file that is no trigger
// export is said in one sentence, with the checks it failed as details.
import { errorText } from '../../lib/errors';
import { counted } from '../../lib/text';
import type { StatusMessage } from '../../lib/ui/StatusBox';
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

const NOT_AN_EXPORT = '❌ This file is not a trigger export: ';

// The parts of an export's frame, by the check that finds each missing.
const FRAME: [string, string][] = [
  ['Missing or invalid version field', 'version'],
  ['Missing or invalid exportTimestamp field', 'export date'],
  ['Missing or invalid triggers array', 'list of triggers'],
];

const listed = (names: string[]) => (names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} or ${names.at(-1)}`);

// What is wrong with the file as a whole, from the checks it failed.
export function whatIsWrong(errors: readonly string[]): string {
  if (errors.includes('Import data must be a valid JSON object')) return `${NOT_AN_EXPORT}it holds no JSON object.`;
  const version = errors.map((e) => /^Unsupported version: (.*)\. Supported versions: (.*)$/.exec(e)).find(Boolean);
  if (version) return `❌ This trigger export is of version ${version[1]}, which this program cannot read (it reads ${version[2]}).`;
  const missing = FRAME.filter(([check]) => errors.includes(check)).map(([, part]) => part);
  if (missing.length > 0) return `${NOT_AN_EXPORT}it has no ${listed(missing)}.`;
  const entries = new Set(errors.map((e) => /^Trigger (\d+): /.exec(e)?.[1]).filter(Boolean)).size;
  if (entries > 0) {
    return `${NOT_AN_EXPORT}${counted(entries, 'entry', 'entries')} of its list ${entries === 1 ? 'is' : 'are'} not a trigger (fields a trigger has are missing or of the wrong kind).`;
  }
  return `${NOT_AN_EXPORT}its export date or summary is not of the kind an export has.`;
}

export async function importMessage(run: () => Promise<ImportResult>): Promise<StatusMessage> {
  try {
    const result = await run();
    if (result.success) return `✅ ${result.message}`;
    if (result.message === 'Import cancelled') return '';
    if (result.message === 'Invalid JSON format in import file') return `${NOT_AN_EXPORT}it is not JSON.`;
    if (result.message === 'Import file validation failed') return { text: whatIsWrong(result.errors), details: result.errors };
    // Every trigger of the file is already in the list: nothing went wrong.
    if (result.triggersImported === 0 && result.triggersSkipped > 0 && result.errors.length === 0) {
      const already = counted(result.triggersSkipped, 'trigger');
      return `ℹ️ Nothing new: ${already} ${result.triggersSkipped === 1 ? 'was' : 'were'} already there`;
    }
    return `❌ ${result.errors.length > 0 ? result.errors.join(', ') : result.message}`;
  } catch (failure) {
    return `❌ Import failed: ${errorText(failure) ?? 'Unknown error'}`;
  }
}
