import { useState, type ReactNode } from 'react';
import { categoryChoices, inCategory } from './categories';
import { CategoryFilter } from './CategoryFilter';

export interface RecordListCardProps<R> {
  heading: string;
  records: readonly R[];
  // The category of a record that has none.
  fallback: string;
  empty: string;
  // A record's row: its view, or its edit form.
  row(record: R): ReactNode;
}

// A list tab's records under its category filter, a disabled one greyed.
export function RecordListCard<R extends { id: string; enabled: boolean; category?: string }>({
  heading,
  records,
  fallback,
  empty,
  row,
}: RecordListCardProps<R>) {
  const [filter, setFilter] = useState('all');
  const shown = inCategory(records, filter, fallback);
  return (
    <section className="card">
      <h2>{heading}</h2>
      <CategoryFilter choices={categoryChoices(records, fallback)} value={filter} onChange={setFilter} />
      {shown.length === 0 ? (
        <p className="empty-text">{empty}</p>
      ) : (
        <ul className="item-list">
          {shown.map((record) => (
            <li key={record.id} className={`item-row ${record.enabled ? '' : 'item-disabled'}`}>
              {row(record)}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
