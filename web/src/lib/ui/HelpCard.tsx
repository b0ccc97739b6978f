import { useState, type ReactNode } from 'react';

// A list tab's "How it works?" card: the help shows when the toggle is pressed.
export function HelpCard({ children }: { children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <section className="card">
      <button type="button" className="btn btn-link help-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span>❓</span> How it works? <span>▼</span>
      </button>
      {open && <div className="help-text">{children}</div>}
    </section>
  );
}
