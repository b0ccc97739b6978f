// A list tab's statistics: each figure above its label.
export function StatsCard({ stats }: { stats: readonly (readonly [value: number, label: string])[] }) {
  return (
    <section className="card">
      <h3>Statistics</h3>
      <div className="stats-grid">
        {stats.map(([value, label]) => (
          <div key={label} className="stat">
            <span className="stat-value">{value}</span>
            <span className="stat-label">{label}</span>
          </div>
        ))}
      </div>
    </section>
  );
}
