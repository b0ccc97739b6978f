// The program's processes as /proc shows them, for the benchmarks: the tree
// under the main process, each one's kind, CPU time (whole and per thread) and
// resident memory.
import { readFileSync, readdirSync } from 'node:fs';

export const TICK_MS = 10; // USER_HZ is 100 on Linux

// The fields after the command name, which may itself hold spaces and parentheses.
function statFields(path) {
  const stat = readFileSync(path, 'utf8');
  return { comm: stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')), fields: stat.slice(stat.lastIndexOf(')') + 2).split(' ') };
}

// The main process and its descendants, parents first.
export function processTree(root) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      parents.set(Number(name), Number(statFields(`/proc/${name}/stat`).fields[1]));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i++) for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  return tree;
}

function cmdline(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0');
  } catch {
    return [];
  }
}

// The speech worker is a Python child started with -c.
export const isWorker = (pid) => cmdline(pid).includes('-c');

function webEngineType(pid) {
  const type = cmdline(pid).find((a) => a.startsWith('--type='));
  return type?.slice(7);
}

// "main", "worker", or the web engine's process type ("renderer", "utility",
// "zygote", ...). A renderer is forked from the zygote and keeps its command
// line, so a zygote's child counts as a renderer.
export function processKind(pid, root) {
  if (pid === root) return 'main';
  const argv = cmdline(pid);
  if (argv.includes('-c')) return 'worker';
  const type = webEngineType(pid);
  if (type === 'zygote') {
    try {
      const ppid = Number(statFields(`/proc/${pid}/stat`).fields[1]);
      if (webEngineType(ppid) === 'zygote') return 'renderer';
    } catch {
      // gone meanwhile
    }
  }
  return type ?? (argv[0]?.split('/').at(-1) || 'starting');
}

// utime + stime of the processes, in ms.
export function cpuMs(pids) {
  let ticks = 0;
  for (const pid of pids) {
    try {
      const { fields } = statFields(`/proc/${pid}/stat`);
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks * TICK_MS;
}

// Each thread's name and CPU time in ms.
export function threadCpuMs(pid) {
  const threads = [];
  let tids = [];
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return threads;
  }
  for (const tid of tids) {
    try {
      const { comm, fields } = statFields(`/proc/${pid}/task/${tid}/stat`);
      threads.push({ tid: Number(tid), name: comm, ms: (Number(fields[11]) + Number(fields[12])) * TICK_MS });
    } catch {
      // ended meanwhile
    }
  }
  return threads;
}

// Every thread of every process of the program, by "pid/tid": its process
// kind, thread name and CPU time in ms.
export function threadSnapshot(root) {
  const threads = new Map();
  for (const pid of processTree(root)) {
    const kind = processKind(pid, root);
    for (const t of threadCpuMs(pid)) threads.set(`${pid}/${t.tid}`, { kind, pid, name: t.name, ms: t.ms });
  }
  return threads;
}

// Resident memory in KiB (VmRSS), NaN for a process that is gone.
export function rssKiB(pid) {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
  } catch {
    return NaN;
  }
}
