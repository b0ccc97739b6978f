// The end of a record's edit row in a list tab: Save, Cancel, and what the
// edit still lacks when a save was refused.
export function EditActions({ onSave, onCancel, saveTitle, missing }: { onSave(): void; onCancel(): void; saveTitle?: string; missing: string }) {
  return (
    <>
      <div className="item-actions">
        <button type="button" className="btn btn-small btn-primary" title={saveTitle} onClick={onSave}>
          Save
        </button>
        <button type="button" className="btn btn-small btn-secondary" onClick={onCancel}>
          Cancel
        </button>
      </div>
      {missing && (
        <p className="error-text item-edit-missing" role="alert">
          {`❌ ${missing}`}
        </p>
      )}
    </>
  );
}
