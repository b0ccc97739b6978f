// A microphone level as a bar of that width in the level's colour.
import { levelColour } from '../audio/level';

export function LevelBar({ level }: { level: number }) {
  const width = Math.max(0, Math.min(100, level));
  return (
    <div className="level-bar" role="meter" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(width)}>
      <div className={`level-bar-fill level-${levelColour(level)}`} style={{ width: `${width}%` }} />
    </div>
  );
}
