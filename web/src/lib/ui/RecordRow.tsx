import type { ReactNode } from 'react';

export interface RecordRowProps {
  // What one record is, in the singular: "trigger".
  noun: string;
  said: string;
  written: string;
  // The written text's tooltip, for a text too long for its row.
  writtenTitle?: string;
  category: string;
  enabled: boolean;
  // Badges after the on/off one.
  badges?: ReactNode;
  onToggle(): void;
  onVoiceTrain(): void;
  onEdit(): void;
  onDelete(): void;
}

// A record's row in a list tab: what is said and what is written, its tags,
// and the buttons that switch, train, edit and delete it.
export function RecordRow({ noun, said, written, writtenTitle, category, enabled, badges, onToggle, onVoiceTrain, onEdit, onDelete }: RecordRowProps) {
  return (
    <>
      <div className="item-text">
        <span className="item-keyword">{said}</span>
        <span className="arrow">→</span>
        <span className="item-replacement" title={writtenTitle}>
          {written}
        </span>
      </div>
      <div className="item-tags">
        <span className="tag">{category}</span>
        <span className={`badge ${enabled ? 'badge-enabled' : 'badge-disabled'}`}>{enabled ? 'Enabled' : 'Disabled'}</span>
        {badges}
      </div>
      <div className="item-actions">
        <button type="button" className="btn btn-small" title={`${enabled ? 'Disable' : 'Enable'} ${noun}`} onClick={onToggle}>
          {enabled ? 'Disable' : 'Enable'}
        </button>
        <button type="button" className="btn btn-small" title={`Train voice recognition for this ${noun}`} onClick={onVoiceTrain}>
          Voice Train
        </button>
        <button type="button" className="btn btn-small" title={`Edit this ${noun}`} onClick={onEdit}>
          Edit
        </button>
        <button type="button" className="btn btn-small btn-danger" title={`Delete this ${noun}`} onClick={onDelete}>
          Delete
        </button>
      </div>
    </>
  );
}
