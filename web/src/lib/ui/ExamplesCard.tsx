import type { ReactNode } from 'react';

// A list tab's card of examples, one list item each.
export function ExamplesCard({ children }: { children: ReactNode }) {
  return (
    <section className="card">
      <h3>Examples</h3>
      <ul className="examples">{children}</ul>
    </section>
  );
}
