// A tab's status line: green when the message starts with "✅", else red.
export function StatusBox({ message }: { message: string }) {
  if (!message) return null;
  const success = message.startsWith('✅');
  return (
    <div className={`status-box ${success ? 'status-success' : 'status-error'}`} role="status">
      {message}
    </div>
  );
}
