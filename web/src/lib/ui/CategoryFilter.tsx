import { capitalised, filterOptions } from './categories';

// The "Filter by category" choice above a list of triggers or corrections.
export function CategoryFilter({ choices, value, onChange }: { choices: readonly string[]; value: string; onChange(category: string): void }) {
  return (
    <label className="form-field filter-field">
      <span>Filter by category:</span>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {filterOptions(choices, value).map((c) => (
          <option key={c} value={c}>
            {c === 'all' ? 'All Categories' : capitalised(c)}
          </option>
        ))}
      </select>
    </label>
  );
}
