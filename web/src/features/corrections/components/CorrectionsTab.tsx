import { useEffect, useState, type KeyboardEvent } from 'react';
import { isVoiceTrained } from '../../../lib/record-list';
import { useStore } from '../../../lib/use-store';
import { BackupCard } from '../../../lib/ui/BackupCard';
import { categoryCount } from '../../../lib/ui/categories';
import { CategorySelect } from '../../../lib/ui/CategorySelect';
import { EditActions } from '../../../lib/ui/EditActions';
import { ExamplesCard } from '../../../lib/ui/ExamplesCard';
import { HelpCard } from '../../../lib/ui/HelpCard';
import { RecordListCard } from '../../../lib/ui/RecordListCard';
import { RecordRow } from '../../../lib/ui/RecordRow';
import { StatsCard } from '../../../lib/ui/StatsCard';
import { StatusBox } from '../../../lib/ui/StatusBox';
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
  const onEnter = (event: KeyboardEvent) => {
    if (event.key === 'Enter') draft.add();
  };

  return (
    <div className="tab-content corrections-tab">
      <StatusBox message={status} floating />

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
            <CategorySelect categories={CORRECTION_CATEGORIES} value={category} onChange={draft.setCategory} />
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

      <ExamplesCard>
        {EXAMPLES.map(([said, stored, what]) => (
          <li key={stored}>
            <code>{said}</code> → <span className="example-text">{stored}</span> <span className="example-note">{`(${what})`}</span>
          </li>
        ))}
      </ExamplesCard>

      <HelpCard>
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
      </HelpCard>

      <RecordListCard
        heading="Manage Personal Corrections"
        records={corrections}
        fallback="names"
        empty="No corrections found. Add your first correction above to get started!"
        row={(c) =>
          editing?.id === c.id ? (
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
              <CategorySelect categories={CORRECTION_CATEGORIES} value={editing.category} onChange={(v) => setEditing({ ...editing, category: v })} />
              <EditActions onSave={save} onCancel={() => setEditing(null)} missing={editing.missing} />
            </div>
          ) : (
            <RecordRow
              noun="correction"
              said="Audio Match"
              written={c.correctText}
              category={c.category || 'names'}
              enabled={c.enabled}
              badges={
                <span className={`badge ${isVoiceTrained(c) ? 'badge-trained' : 'badge-untrained'}`}>
                  {isVoiceTrained(c) ? '🎤 Voice Trained' : '⚠️ Needs Voice Training'}
                </span>
              }
              onToggle={() => props.onToggle(c.id)}
              onVoiceTrain={() => onVoiceTrain(c.id)}
              onEdit={() => setEditing({ id: c.id, correctText: c.correctText, category: c.category || 'names', missing: '' })}
              onDelete={() => props.onDelete(c.id)}
            />
          )
        }
      />

      <StatsCard
        stats={[
          [corrections.length, 'Total Corrections'],
          [corrections.filter((c) => c.enabled).length, 'Enabled'],
          [corrections.filter(isVoiceTrained).length, 'Voice Trained'],
          [categoryCount(corrections, 'names'), 'Categories'],
        ]}
      />

      <BackupCard noun="corrections" canExport={corrections.length > 0} onExport={props.onExport} onImport={props.onImport} onImported={onCorrectionsUpdated}>
        <p className="help-text">Export saves all your corrections with their voice training data to a file.</p>
        <p className="help-text">Import loads corrections from such a file; when a correction with the same text already exists, yours is kept.</p>
      </BackupCard>
    </div>
  );
}
