import { zoomPercent, type Zoom } from '../zoom';

export function ZoomControls({ zoom, level }: { zoom: Zoom; level: number }) {
  return (
    <div className="zoom-controls">
      <button type="button" className="zoom-button" title="Zoom Out (Ctrl+-)" onClick={zoom.zoomOut}>
        -
      </button>
      <span className="zoom-level" title="Current Zoom Level">
        {zoomPercent(level)}
      </span>
      <button type="button" className="zoom-button" title="Reset Zoom (Ctrl+0)" onClick={zoom.reset}>
        ↺
      </button>
      <button type="button" className="zoom-button" title="Zoom In (Ctrl++)" onClick={zoom.zoomIn}>
        +
      </button>
    </div>
  );
}
