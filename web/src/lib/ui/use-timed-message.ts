// A view's status message that clears itself after the time it is shown with.
import { useCallback, useEffect, useRef, useState } from 'react';

// "" when there is none.
export function useTimedMessage<T = string>(): [T | '', (message: T, ms: number) => void, () => void] {
  const [message, setMessage] = useState<T | ''>('');
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const clear = useCallback(() => {
    clearTimeout(timer.current);
    setMessage('');
  }, []);
  const show = useCallback((text: T, ms: number) => {
    clearTimeout(timer.current);
    setMessage(text);
    timer.current = setTimeout(() => setMessage(''), ms);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [message, show, clear];
}
