import type { Notice } from '../page-state';

// The page's one way of telling a result: fixed at the top right, sliding in.
export function NoticeBanner({ notice }: { notice: Notice | null }) {
  if (!notice) return null;
  return (
    <div className={`notice notice-${notice.type}`} role="status" aria-live="polite">
      {notice.message}
    </div>
  );
}
