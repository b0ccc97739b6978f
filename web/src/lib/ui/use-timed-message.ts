// A view's status message that clears itself after the time it is shown with.
import { useCallback, useEffect, useRef, useState } from 'react';

export function useTimedMessage(): [string, (message: string, ms: number) => void, () => void] {
  const [message, setMessage] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const clear = useCallback(() => {
    clearTimeout(timer.current);
    setMessage('');
  }, []);
  const show = useCallback((text: string, ms: number) => {
    clearTimeout(timer.current);
    setMessage(text);
    timer.current = setTimeout(() => setMessage(''), ms);
  }, []);
  useEffect(() => () => clearTimeout(timer.current), []);
  return [message, show, clear];
}
