import { capitalised } from './categories';

// The category choice of a list tab's record, in its add form and its edit row.
export function CategorySelect({ categories, value, onChange }: { categories: readonly string[]; value: string; onChange(category: string): void }) {
  return (
    <select value={value} onChange={(e) => onChange(e.target.value)}>
      {categories.map((c) => (
        <option key={c} value={c}>
          {capitalised(c)}
        </option>
      ))}
    </select>
  );
}
