// A tab's status line: green when the message starts with "✅", blue for
// information ("ℹ️"), else red. A message may carry details, folded under it.
// `floating`: shown over the page rather than in its flow, so that a message
// coming and going moves no control under the pointer.
export type StatusMessage = string | { text: string; details: readonly string[] };

export const statusText = (message: StatusMessage) => (typeof message === 'string' ? message : message.text);

function statusKind(text: string): string {
  if (text.startsWith('✅')) return 'status-success';
  if (text.startsWith('ℹ️')) return 'status-info';
  return 'status-error';
}

export function StatusBox({ message, floating = false }: { message: StatusMessage; floating?: boolean }) {
  const text = statusText(message);
  if (!text) return null;
  const details = typeof message === 'string' ? [] : message.details;
  return (
    <div className={`status-box ${statusKind(text)}${floating ? ' status-floating' : ''}`} role="status">
      {text}
      {details.length > 0 && (
        <details className="status-details">
          <summary>{`Details (${details.length})`}</summary>
          <ul>
            {details.map((line, i) => (
              <li key={i}>{line}</li>
            ))}
          </ul>
        </details>
      )}
    </div>
  );
}
