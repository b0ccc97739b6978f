import { useEffect, useState, type KeyboardEvent } from 'react';
import { useStore } from '../../../lib/use-store';
import { capitalised, categoryChoices, inCategory } from '../../../lib/ui/categories';
import { CategoryFilter } from '../../../lib/ui/CategoryFilter';
import { StatusBox } from '../../../lib/ui/StatusBox';
import { useTimedMessage } from '../../../lib/ui/use-timed-message';
import { createCorrectionDraft, type CorrectionDraftDeps } from '../correction-draft';
import { CORRECTION_CATEGORIES, type PersonalCorrection } from '../types';

export type CorrectionRow = PersonalCorrection & { enabled: boolean };

export interface CorrectionsTabProps {
  corrections: CorrectionRow[];
  // The item whose training dialog is open, null when none is.
  trainingId: string | null;
  onUpdate(id: string, changes: Partial<PersonalCorrection> & { enabled?: boolean }): void;
  onToggle(id: string): void;
  onDelete(id: string): void;
  onVoiceTrain(id: string): void;
  onCorrectionsUpdated(): void;
  corrector: CorrectionDraftDeps['corrector'];
  getCorrection(id: string): PersonalCorrection | undefined;
  // The message to show, or null when the user picked no file.
  onExport(): Promise<string | null>;
  onImport(): Promise<string | null>;
}

const EXAMPLES: [string, string, string][] = [
  ['einstein', 'Albert Einstein', 'physicist'],
  ['nguyen', 'Nguyễn', 'Vietnamese surname'],
  ['postgres sequel', 'PostgreSQL', 'database'],
  ['cooper netties', 'Kubernetes', 'container platform'],
];

function CategorySelect({ value, onChange }: { value: string; onChange(category: string): void }) {
  return (
    <select value={value} onChange={(e) => onChange(e.target.value)}>
      {CORRECTION_CATEGORIES.map((c) => (
        <option key={c} value={c}>
          {capitalised(c)}
        </option>
      ))}
    </select>
  );
}

interface Editing {
  id: string;
  correctText: string;
  category: string;
  missing: string;
}

export function CorrectionsTab(props: CorrectionsTabProps) {
  const { corrections, trainingId, onCorrectionsUpdated, onVoiceTrain } = props;
  const [draft] = useState(() =>
    createCorrectionDraft({
      corrector: props.corrector,
      getCorrection: props.getCorrection,
      openTraining: onVoiceTrain,
      refresh: onCorrectionsUpdated,
    }),
  );
  const { text, category, pending, status } = useStore(draft.store, (s) => s);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [filter, setFilter] = useState('all');
  const [helpOpen, setHelpOpen] = useState(false);
  const [busy, setBusy] = useState<'export' | 'import' | null>(null);
  const [fileStatus, showFileStatus] = useTimedMessage();

  useEffect(() => {
    void draft.trainingTarget(trainingId);
  }, [draft, trainingId]);
  useEffect(() => draft.dispose, [draft]);

  const save = () => {
    if (!editing) return;
    if (!editing.correctText.trim()) {
      setEditing({ ...editing, missing: 'Please enter the correct text first' });
      return;
    }
    props.onUpdate(editing.id, { correctText: editing.correctText.trim(), category: editing.category });
    setEditing(null);
  };
  const runFile = async (kind: 'export' | 'import') => {
    setBusy(kind);
    const message = await (kind === 'export' ? props.onExport() : props.onImport());
    setBusy(null);
    if (!message) return;
    if (kind === 'import' && message.startsWith('✅')) onCorrectionsUpdated();
    showFileStatus(message, kind === 'export' ? 5000 : 10000);
  };
  const onEnter = (event: KeyboardEvent) => {
    if (event.key === 'Enter') draft.add();
  };

  const choices = categoryChoices(corrections, 'names');
  const shown = inCategory(corrections, filter, 'names');
  const trained = (c: PersonalCorrection) => !!c.voiceFingerprint?.length;

  return (
    <div className="tab-content corrections-tab">
      <StatusBox message={status} />

      <section className="card">
        <h2>Add New Personal Correction</h2>
        <div className="form-grid">
          <label className="form-field">
            <span>Correct Text:</span>
            <input
              type="text"
              placeholder="e.g., Nguyễn, PostgreSQL, Kubernetes"
              value={text}
              onChange={(e) => draft.setText(e.target.value)}
              onKeyDown={onEnter}
            />
          </label>
          <label className="form-field">
            <span>Category:</span>
            <CategorySelect value={category} onChange={draft.setCategory} />
          </label>
        </div>
        <div className="button-row">
          <button type="button" className="btn btn-secondary" disabled={!text || pending !== null} onClick={() => void draft.voiceTrain()}>
            {pending ? '✅ Voice Trained' : '🎤 Voice Train'}
          </button>
          <button type="button" className="btn btn-primary" disabled={pending === null} onClick={draft.add}>
            Add Correction
          </button>
        </div>
      </section>

      <section className="card">
        <h3>Examples</h3>
        <ul className="examples">
          {EXAMPLES.map(([said, stored, what]) => (
            <li key={stored}>
              <code>{said}</code> → <span className="example-text">{stored}</span> <span className="example-note">{`(${what})`}</span>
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
              <strong>What are personal corrections?</strong> They fix words the speech model tends to get wrong: names, places, technical terms and brands.
            </p>
            <p>
              <strong>How audio-based correction works:</strong>
            </p>
            <ol>
              <li>Type the correct spelling.</li>
              <li>Record how you pronounce it with Voice Train.</li>
              <li>After each dictation, the recording is compared with your samples.</li>
              <li>When it sounds alike, the word in the text is written in your spelling.</li>
            </ol>
            <p>
              <strong>Voice training:</strong> record a few samples in your usual voice and surroundings for the best matches.
            </p>
            <p>
              <strong>Best practices:</strong> keep one correction per word or name, and record each sample clearly.
            </p>
            <p>
              <strong>Common corrections:</strong> surnames, place names, product names and technical terms.
            </p>
            <p>
              <strong>Note:</strong> corrections need voice training to work; one without samples is never applied.
            </p>
          </div>
        )}
      </section>

      <section className="card">
        <h2>Manage Personal Corrections</h2>
        <CategoryFilter choices={choices} value={filter} onChange={setFilter} />
        {shown.length === 0 ? (
          <p className="empty-text">No corrections found. Add your first correction above to get started!</p>
        ) : (
          <ul className="item-list">
            {shown.map((c) => (
              <li key={c.id} className={`item-row ${c.enabled ? '' : 'item-disabled'}`}>
                {editing?.id === c.id ? (
                  <div className="item-edit">
                    <input
                      type="text"
                      placeholder="Correct text"
                      value={editing.correctText}
                      onChange={(e) => setEditing({ ...editing, correctText: e.target.value, missing: '' })}
                      onKeyDown={(e) => {
                        if (e.key === 'Enter') save();
                      }}
                    />
                    <CategorySelect value={editing.category} onChange={(v) => setEditing({ ...editing, category: v })} />
                    <div className="item-actions">
                      <button type="button" className="btn btn-small btn-primary" onClick={save}>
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
                      <span className="item-keyword">Audio Match</span>
                      <span className="arrow">→</span>
                      <span className="item-replacement">{c.correctText}</span>
                    </div>
                    <div className="item-tags">
                      <span className="tag">{c.category || 'names'}</span>
                      <span className={`badge ${c.enabled ? 'badge-enabled' : 'badge-disabled'}`}>{c.enabled ? 'Enabled' : 'Disabled'}</span>
                      <span className={`badge ${trained(c) ? 'badge-trained' : 'badge-untrained'}`}>
                        {trained(c) ? '🎤 Voice Trained' : '⚠️ Needs Voice Training'}
                      </span>
                    </div>
                    <div className="item-actions">
                      <button
                        type="button"
                        className="btn btn-small"
                        title={c.enabled ? 'Disable correction' : 'Enable correction'}
                        onClick={() => props.onToggle(c.id)}
                      >
                        {c.enabled ? 'Disable' : 'Enable'}
                      </button>
                      <button type="button" className="btn btn-small" title="Train voice recognition for this correction" onClick={() => onVoiceTrain(c.id)}>
                        Voice Train
                      </button>
                      <button
                        type="button"
                        className="btn btn-small"
                        title="Edit this correction"
                        onClick={() => setEditing({ id: c.id, correctText: c.correctText, category: c.category || 'names', missing: '' })}
                      >
                        Edit
                      </button>
                      <button type="button" className="btn btn-small btn-danger" title="Delete this correction" onClick={() => props.onDelete(c.id)}>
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
            <span className="stat-value">{corrections.length}</span>
            <span className="stat-label">Total Corrections</span>
          </div>
          <div className="stat">
            <span className="stat-value">{corrections.filter((c) => c.enabled).length}</span>
            <span className="stat-label">Enabled</span>
          </div>
          <div className="stat">
            <span className="stat-value">{corrections.filter(trained).length}</span>
            <span className="stat-label">Voice Trained</span>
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
            title="Export all corrections and voice training data to a file"
            disabled={busy !== null || corrections.length === 0}
            onClick={() => void runFile('export')}
          >
            {busy === 'export' ? 'Exporting...' : '📤 Export Corrections'}
          </button>
          <button
            type="button"
            className="btn btn-secondary"
            title="Import corrections and voice training data from a file"
            disabled={busy !== null}
            onClick={() => void runFile('import')}
          >
            {busy === 'import' ? 'Importing...' : '📥 Import Corrections'}
          </button>
        </div>
        {/* Beside the buttons: after a long list, the top of the tab is out of sight. */}
        <StatusBox message={fileStatus} />
        <p className="help-text">Export saves all your corrections with their voice training data to a file.</p>
        <p className="help-text">Import loads corrections from such a file; when a correction with the same text already exists, yours is kept.</p>
      </section>
    </div>
  );
}
