import { useState, type KeyboardEvent } from 'react';
import type { SpeechEngine } from '../../../lib/speech-engine';
import { BackupCard } from '../../../lib/ui/BackupCard';
import { categoryCount } from '../../../lib/ui/categories';
import { CategorySelect } from '../../../lib/ui/CategorySelect';
import { EditActions } from '../../../lib/ui/EditActions';
import { ExamplesCard } from '../../../lib/ui/ExamplesCard';
import { HelpCard } from '../../../lib/ui/HelpCard';
import { RecordListCard } from '../../../lib/ui/RecordListCard';
import { RecordRow } from '../../../lib/ui/RecordRow';
import { StatsCard } from '../../../lib/ui/StatsCard';
import { DEFAULT_TRIGGERS } from '../default-triggers';
import { exportMessage, importMessage } from '../file-messages';
import type { ExportResult, ImportResult } from '../files/trigger-file-service';
import { TRIGGER_CATEGORIES, type Trigger } from '../types';

export type TriggerRow = Trigger & { enabled: boolean };

export interface TriggersTabProps {
  triggers: TriggerRow[];
  // False when the trigger was refused: the form keeps what was typed, for the user to mend.
  onAdd(keyword: string, replacement: string, category: string): boolean;
  onUpdate(id: string, changes: Partial<Trigger> & { enabled?: boolean }): void;
  onToggle(id: string): void;
  onDelete(id: string): void;
  onVoiceTrain(id: string): void;
  onTriggersUpdated(): void;
  onExport(): Promise<ExportResult>;
  onImport(): Promise<ImportResult>;
  // The recogniser in use: the bundled English engine cannot hear "plov".
  speechEngine?: SpeechEngine;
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

  const canAdd = keyword.trim() !== '' && replacement.trim() !== '';
  const add = () => {
    if (!canAdd) return;
    if (!props.onAdd(keyword.trim(), replacement.trim(), category)) return;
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
            <CategorySelect categories={TRIGGER_CATEGORIES} value={category} onChange={setCategory} />
          </label>
        </div>
        <button type="button" className="btn btn-primary" disabled={!canAdd} onClick={add}>
          Add Trigger
        </button>
      </section>

      <ExamplesCard>
        {DEFAULT_TRIGGERS.map((t) => (
          <li key={t.keyword}>
            <code>{`trigger ${t.keyword}`}</code> → <span className="example-text">{t.replacement.replace(/\n/g, ' / ')}</span>
          </li>
        ))}
      </ExamplesCard>

      <HelpCard>
        <p>
          <strong>What are triggers?</strong> A trigger is a short keyword that stands for a longer text, such as your e-mail address or a signature.
        </p>
        <p>
          <strong>Using them:</strong> while dictating, say {props.speechEngine === 'bundled-english' ? '"trigger"' : '"trigger" (or "plov")'} followed by the
          keyword, for example &quot;trigger email&quot;. The phrase is replaced by the stored text automatically and pasted with the rest of what you said.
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
      </HelpCard>

      <RecordListCard
        heading="Manage Triggers"
        records={triggers}
        fallback="general"
        empty="No triggers found. Add your first trigger above to get started!"
        row={(t) =>
          editing?.id === t.id ? (
            <div className="item-edit" onKeyDown={onEditKey}>
              <input type="text" placeholder="Trigger keyword" value={editing.keyword} onChange={(e) => edit({ keyword: e.target.value })} />
              <span className="arrow">→</span>
              <textarea rows={3} placeholder="Replacement text" value={editing.replacement} onChange={(e) => edit({ replacement: e.target.value })} />
              <CategorySelect categories={TRIGGER_CATEGORIES} value={editing.category} onChange={(c) => edit({ category: c })} />
              <EditActions onSave={save} onCancel={() => setEditing(null)} saveTitle="Save (Ctrl+Enter)" missing={editing.missing} />
            </div>
          ) : (
            <RecordRow
              noun="trigger"
              said={t.keyword}
              written={t.replacement}
              writtenTitle={t.replacement}
              category={t.category || 'general'}
              enabled={t.enabled}
              onToggle={() => props.onToggle(t.id)}
              onVoiceTrain={() => props.onVoiceTrain(t.id)}
              onEdit={() => setEditing({ id: t.id, keyword: t.keyword, replacement: t.replacement, category: t.category || 'general', missing: '' })}
              onDelete={() => props.onDelete(t.id)}
            />
          )
        }
      />

      <StatsCard
        stats={[
          [triggers.length, 'Total Triggers'],
          [triggers.filter((t) => t.enabled).length, 'Enabled'],
          [categoryCount(triggers, 'general'), 'Categories'],
        ]}
      />

      <BackupCard
        noun="triggers"
        canExport={triggers.length > 0}
        onExport={() => exportMessage(props.onExport)}
        onImport={() => importMessage(props.onImport)}
        onImported={props.onTriggersUpdated}
      >
        <p className="help-text">Export saves all your triggers and their voice training data to a file named with today&apos;s date.</p>
        <p className="help-text">Import adds the triggers from a file; when a keyword already exists, your existing trigger is kept.</p>
      </BackupCard>
    </div>
  );
}
