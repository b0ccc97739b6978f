// Which of the page's functions run for the first time between two moments,
// from the engine's own call counts (precise coverage through this process's
// inspector). The engine compiles a function at its first call, so a function
// first run on a path is one that path waits to compile.
import { Session } from 'node:inspector';

interface Coverage {
  result: { url: string; functions: { functionName: string; ranges: { startOffset: number; count: number }[] }[] }[];
}

export function functionRuns(include: (url: string) => boolean) {
  const session = new Session();
  session.connect();
  // This process's own session answers at once.
  const post = <T>(method: string, params?: object): T => {
    let answer: T | undefined;
    let failure: Error | null = null;
    session.post(method, params, (error, result) => {
      failure = error;
      answer = result as T;
    });
    if (failure) throw failure;
    return answer as T;
  };
  post('Profiler.enable');
  post('Profiler.startPreciseCoverage', { callCount: true, detailed: false });
  const ranBefore = new Set<string>();

  // The functions run since the last take (the engine starts counting anew at each).
  function take(): string[] {
    const ran: string[] = [];
    for (const script of post<Coverage>('Profiler.takePreciseCoverage').result) {
      if (!include(script.url)) continue;
      const file = script.url.replace(/^.*\/web\/src\//, '');
      for (const fn of script.functions) if (fn.ranges[0].count > 0) ran.push(`${fn.functionName || '(anonymous)'} in ${file} at ${fn.ranges[0].startOffset}`);
    }
    return ran;
  }

  return {
    // From here on, what ran so far counts as run before.
    mark(): void {
      for (const key of take()) ranBefore.add(key);
    },
    // The functions run since the mark that had never run before it.
    firstRunsSinceMark(): string[] {
      const ran = take();
      const first = ran.filter((key) => !ranBefore.has(key));
      for (const key of ran) ranBefore.add(key);
      return first;
    },
    stop(): void {
      post('Profiler.stopPreciseCoverage');
      session.disconnect();
    },
  };
}
