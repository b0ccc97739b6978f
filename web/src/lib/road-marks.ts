// Named moments of one dictation as performance marks ("dorvalint:" and the
// name), read by the road benchmark. A new recording clears the last one's,
// so they never pile up.
const PREFIX = 'dorvalint:';

export type RoadMark = 'start' | 'stop-event' | 'recorder-stopped' | 'transcription-sent' | 'transcription-answered' | 'paste-sent' | 'paste-answered';

const marks = () => (typeof performance !== 'undefined' && typeof performance.mark === 'function' ? performance : undefined);

export function markRoad(name: RoadMark): void {
  try {
    marks()?.mark(PREFIX + name);
  } catch {
    // Marks only serve the benchmark.
  }
}

export function clearRoadMarks(): void {
  const p = marks();
  if (!p) return;
  try {
    for (const entry of p.getEntriesByType('mark')) if (entry.name.startsWith(PREFIX)) p.clearMarks(entry.name);
  } catch {
    // As above.
  }
}
