import { useState, type KeyboardEvent } from 'react';
import { capitalised, categoryChoices, inCategory } from '../../../lib/ui/categories';
import { CategoryFilter } from '../../../lib/ui/CategoryFilter';
import { StatusBox } from '../../../lib/ui/StatusBox';
import { useTimedMessage } from '../../../lib/ui/use-timed-message';
import { DEFAULT_TRIGGERS } from '../default-triggers';
import { exportMessage, importMessage } from '../file-messages';
import type { ExportResult, ImportResult } from '../files/trigger-file-service';
import { TRIGGER_CATEGORIES, type Trigger } from '../types';

export type TriggerRow = Trigger & { enabled: boolean };

export interface TriggersTabProps {
  triggers: TriggerRow[];
  onAdd(keyword: string, replacement: string, category: string): void;
  onUpdate(id: string, changes: Partial<Trigger> & { enabled?: boolean }): void;
  onToggle(id: string): void;
  onDelete(id: string): void;
  onVoiceTrain(id: string): void;
  onTriggersUpdated(): void;
  onExport(): Promise<ExportResult>;
  onImport(): Promise<ImportResult>;
}

const EXPORT_MESSAGE_MS = 5000;
const IMPORT_MESSAGE_MS = 10000;

function CategorySelect({ value, onChange }: { value: string; onChange(category: string): void }) {
  return (
    <select value={value} onChange={(e) => onChange(e.target.value)}>
      {TRIGGER_CATEGORIES.map((c) => (
        <option key={c} value={c}>
          {capitalised(c)}
        </option>
      ))}
    </select>
  );
}

interface Editing {
  id: string;
  keyword: string;
  replacement: string;
  category: string;
  missing: string;
}

// Enter in a replacement makes a new line; Ctrl+Enter (or Cmd+Enter) saves.
const isSaveKey = (event: KeyboardEvent) => event.key === 'Enter' && (event.ctrlKey || event.metaKey);

// Which field an edit lacks, said as the add form's fields are named.
function missingField(keyword: string, replacement: string): string {
  if (!keyword.trim()) return 'Please enter the trigger keyword';
  if (!replacement.trim()) return 'Please enter the replacement text';
  return '';
}

export function TriggersTab(props: TriggersTabProps) {
  const { triggers } = props;
  const [keyword, setKeyword] = useState('');
  const [replacement, setReplacement] = useState('');
  const [category, setCategory] = useState('general');
  const [editing, setEditing] = useState<Editing | null>(null);
  const [filter, setFilter] = useState('all');
  const [helpOpen, setHelpOpen] = useState(false);
  const [busy, setBusy] = useState<'export' | 'import' | null>(null);
  const [status, showStatus] = useTimedMessage();

  const canAdd = keyword.trim() !== '' && replacement.trim() !== '';
  const add = () => {
    if (!canAdd) return;
    props.onAdd(keyword.trim(), replacement.trim(), category);
    setKeyword('');
    setReplacement('');
    setCategory('general');
  };
  const onKeywordKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter') add();
  };
  const onReplacementKey = (event: KeyboardEvent) => {
    if (!isSaveKey(event)) return;
    event.preventDefault();
    add();
  };
  const save = () => {
    if (!editing) return;
    const missing = missingField(editing.keyword, editing.replacement);
    if (missing) {
      setEditing({ ...editing, missing });
      return;
    }
    props.onUpdate(editing.id, { keyword: editing.keyword.trim(), replacement: editing.replacement.trim(), category: editing.category });
    setEditing(null);
  };
  const onEditKey = (event: KeyboardEvent) => {
    const inKeyword = event.target instanceof HTMLInputElement && event.key === 'Enter';
    const inReplacement = event.target instanceof HTMLTextAreaElement && isSaveKey(event);
    if (!inKeyword && !inReplacement) return;
    event.preventDefault();
    save();
  };
  const edit = (changes: Partial<Editing>) => {
    if (editing) setEditing({ ...editing, ...changes, missing: '' });
  };
  const runExport = async () => {
    setBusy('export');
    const message = await exportMessage(props.onExport);
    setBusy(null);
    if (message) showStatus(message, EXPORT_MESSAGE_MS);
  };
  const runImport = async () => {
    setBusy('import');
    const message = await importMessage(props.onImport);
    setBusy(null);
    if (message.startsWith('✅')) props.onTriggersUpdated();
    if (message) showStatus(message, IMPORT_MESSAGE_MS);
  };

  const choices = categoryChoices(triggers, 'general');
  const shown = inCategory(triggers, filter, 'general');

  return (
    <div className="tab-content triggers-tab">
      <section className="card">
        <h2>Add New Trigger</h2>
        <div className="form-grid">
          <label className="form-field">
            <span>Trigger Keyword:</span>
            <input
              type="text"
              placeholder="e.g., email, address, phone"
              value={keyword}
              onChange={(e) => setKeyword(e.target.value)}
              onKeyDown={onKeywordKey}
            />
          </label>
          <label className="form-field">
            <span>Replacement Text:</span>
            <textarea
              rows={3}
              placeholder="e.g., your.name@example.com"
              value={replacement}
              onChange={(e) => setReplacement(e.target.value)}
              onKeyDown={onReplacementKey}
            />
            <span className="field-hint">Enter starts a new line; Ctrl+Enter adds the trigger.</span>
          </label>
          <label className="form-field">
            <span>Category:</span>
            <CategorySelect value={category} onChange={setCategory} />
          </label>
        </div>
        <button type="button" className="btn btn-primary" disabled={!canAdd} onClick={add}>
          Add Trigger
        </button>
      </section>

      <section className="card">
        <h3>Examples</h3>
        <ul className="examples">
          {DEFAULT_TRIGGERS.map((t) => (
            <li key={t.keyword}>
              <code>{`trigger ${t.keyword}`}</code> → <span className="example-text">{t.replacement.replace(/\n/g, ' / ')}</span>
            </li>
          ))}
        </ul>
      </section>

      <section className="card">
        <button type="button" className="btn btn-link help-toggle" aria-expanded={helpOpen} onClick={() => setHelpOpen(!helpOpen)}>
          <span>❓</span> How it works? <span>▼</span>
        </button>
        {helpOpen && (
          <div className="help-text">
            <p>
              <strong>What are triggers?</strong> A trigger is a short keyword that stands for a longer text, such as your e-mail address or a signature.
            </p>
            <p>
              <strong>Using them:</strong> while dictating, say &quot;trigger&quot; (or &quot;plov&quot;) followed by the keyword, for example &quot;trigger
              email&quot;. The phrase is replaced by the stored text automatically and pasted with the rest of what you said.
            </p>
            <p>
              <strong>Voice training:</strong> record how you say a trigger so that a dictation made only of that phrase is recognised more reliably.
            </p>
            <p>
              <strong>Best practices:</strong> use short, distinct keywords of one word; avoid words you often say in normal speech.
            </p>
            <p>
              <strong>Common uses:</strong> e-mail addresses, phone numbers, postal addresses, signatures, standard replies and code snippets.
            </p>
          </div>
        )}
      </section>

      <section className="card">
        <h2>Manage Triggers</h2>
        <CategoryFilter choices={choices} value={filter} onChange={setFilter} />
        {shown.length === 0 ? (
          <p className="empty-text">No triggers found. Add your first trigger above to get started!</p>
        ) : (
          <ul className="item-list">
            {shown.map((t) => (
              <li key={t.id} className={`item-row ${t.enabled ? '' : 'item-disabled'}`}>
                {editing?.id === t.id ? (
                  <div className="item-edit" onKeyDown={onEditKey}>
                    <input type="text" placeholder="Trigger keyword" value={editing.keyword} onChange={(e) => edit({ keyword: e.target.value })} />
                    <span className="arrow">→</span>
                    <textarea rows={3} placeholder="Replacement text" value={editing.replacement} onChange={(e) => edit({ replacement: e.target.value })} />
                    <CategorySelect value={editing.category} onChange={(c) => edit({ category: c })} />
                    <div className="item-actions">
                      <button type="button" className="btn btn-small btn-primary" title="Save (Ctrl+Enter)" onClick={save}>
                        Save
                      </button>
                      <button type="button" className="btn btn-small btn-secondary" onClick={() => setEditing(null)}>
                        Cancel
                      </button>
                    </div>
                    {editing.missing && <p className="error-text item-edit-missing" role="alert">{`❌ ${editing.missing}`}</p>}
                  </div>
                ) : (
                  <>
                    <div className="item-text">
                      <span className="item-keyword">{t.keyword}</span>
                      <span className="arrow">→</span>
                      <span className="item-replacement" title={t.replacement}>
                        {t.replacement}
                      </span>
                    </div>
                    <div className="item-tags">
                      <span className="tag">{t.category || 'general'}</span>
                      <span className={`badge ${t.enabled ? 'badge-enabled' : 'badge-disabled'}`}>{t.enabled ? 'Enabled' : 'Disabled'}</span>
                    </div>
                    <div className="item-actions">
                      <button
                        type="button"
                        className="btn btn-small"
                        title={t.enabled ? 'Disable trigger' : 'Enable trigger'}
                        onClick={() => props.onToggle(t.id)}
                      >
                        {t.enabled ? 'Disable' : 'Enable'}
                      </button>
                      <button type="button" className="btn btn-small" title="Train voice recognition for this trigger" onClick={() => props.onVoiceTrain(t.id)}>
                        Voice Train
                      </button>
                      <button
                        type="button"
                        className="btn btn-small"
                        title="Edit this trigger"
                        onClick={() => setEditing({ id: t.id, keyword: t.keyword, replacement: t.replacement, category: t.category || 'general', missing: '' })}
                      >
                        Edit
                      </button>
                      <button type="button" className="btn btn-small btn-danger" title="Delete this trigger" onClick={() => props.onDelete(t.id)}>
                        Delete
                      </button>
                    </div>
                  </>
                )}
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="card">
        <h3>Statistics</h3>
        <div className="stats-grid">
          <div className="stat">
            <span className="stat-value">{triggers.length}</span>
            <span className="stat-label">Total Triggers</span>
          </div>
          <div className="stat">
            <span className="stat-value">{triggers.filter((t) => t.enabled).length}</span>
            <span className="stat-label">Enabled</span>
          </div>
          <div className="stat">
            <span className="stat-value">{choices.length - 1}</span>
            <span className="stat-label">Categories</span>
          </div>
        </div>
      </section>

      <section className="card">
        <h3>Backup & Restore</h3>
        <div className="button-row">
          <button
            type="button"
            className="btn btn-primary"
            title="Export all triggers and voice training data to a file"
            disabled={busy !== null || triggers.length === 0}
            onClick={() => void runExport()}
          >
            {busy === 'export' ? 'Exporting...' : '📤 Export Triggers'}
          </button>
          <button
            type="button"
            className="btn btn-secondary"
            title="Import triggers and voice training data from a file"
            disabled={busy !== null}
            onClick={() => void runImport()}
          >
            {busy === 'import' ? 'Importing...' : '📥 Import Triggers'}
          </button>
        </div>
        {/* Beside the buttons: after a long list, the top of the tab is out of sight. */}
        <StatusBox message={status} />
        <p className="help-text">Export saves all your triggers and their voice training data to a file named with today&apos;s date.</p>
        <p className="help-text">Import adds the triggers from a file; when a keyword already exists, your existing trigger is kept.</p>
      </section>
    </div>
  );
}
