import { startupNotices } from '../lib/bridge';

export function App() {
  const notices = startupNotices();
  return (
    <main className="app">
      <h1>Dorvalint</h1>
      <p>Hold the hotkey, speak, release.</p>
      {notices.map((notice, i) => (
        <p key={i} role={notice.type === 'error' ? 'alert' : 'status'} className={`notice notice-${notice.type}`}>
          {notice.message}
        </p>
      ))}
    </main>
  );
}
