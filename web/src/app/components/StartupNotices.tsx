import { startupNotices } from '../../lib/bridge';

// What the shell found wrong at start (for example web storage that cannot be
// written). It stays for the whole run, unlike a notice, since it stays true.
export function StartupNotices() {
  const notices = startupNotices();
  if (notices.length === 0) return null;
  return (
    <div className="startup-notices">
      {notices.map((notice, i) => (
        <p key={i} role={notice.type === 'error' ? 'alert' : 'status'} className={`startup-notice startup-notice-${notice.type}`}>
          {notice.message}
        </p>
      ))}
    </div>
  );
}
