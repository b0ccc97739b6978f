// Runs the end-to-end files: node tests/e2e/run.mjs [FILE...]
// Every program under test listens on the speech service's fixed port, so two
// files at once need a network of their own each: where the system lets us
// make one (a network namespace, with its own loopback), files run that many at
// a time (DORVALINT_E2E_JOBS, else one for every two cores, at least 2 and
// at most 4: much of a file's time is spent waiting on the program, so two
// files share even two cores);
// elsewhere one at a time, as node's own runner would. Each file's report is
// printed whole when it ends, and the run fails when any file does.
import { spawn, spawnSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { basename, join, resolve } from 'node:path';

const HERE = resolve(new URL('.', import.meta.url).pathname);
const files =
  process.argv.length > 2
    ? process.argv.slice(2).map((f) => resolve(f))
    : readdirSync(HERE)
        .filter((f) => f.endsWith('.test.mjs'))
        .sort()
        .map((f) => join(HERE, f));

// The command that runs a program in a network of its own with its loopback up; null when the system refuses one.
function isolation() {
  const bringUpLoopback = ['sh', '-c', 'ip link set lo up && exec "$0" "$@"'];
  for (const unshare of [
    ['unshare', '--net'],
    ['unshare', '--map-root-user', '--net'],
  ]) {
    const tried = spawnSync(unshare[0], [...unshare.slice(1), ...bringUpLoopback, 'true'], { stdio: 'ignore' });
    if (tried.status === 0) return [...unshare, ...bringUpLoopback];
  }
  return null;
}

const wrap = isolation();
const wanted = Number(process.env.DORVALINT_E2E_JOBS) || Math.min(4, Math.max(2, Math.floor(availableParallelism() / 2)));
const jobs = wrap ? Math.max(1, Math.min(wanted, files.length)) : 1;
console.log(`# ${files.length} end-to-end files, ${jobs} at a time${wrap ? ', each with a network of its own' : ''}`);

function runFile(file) {
  const command = [...(jobs > 1 ? wrap : []), process.execPath, '--test', '--test-reporter=tap', file];
  return new Promise((done) => {
    const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => out.push(chunk));
    child.on('close', (code, signal) => done({ file, ok: code === 0, how: signal ?? `exit code ${code}`, report: Buffer.concat(out).toString() }));
  });
}

const queue = [...files];
const failed = [];
let tests = 0;
let failedTests = 0;
async function worker() {
  for (let file = queue.shift(); file; file = queue.shift()) {
    const result = await runFile(file);
    process.stdout.write(`# ${basename(file)}: ${result.ok ? 'passed' : `FAILED (${result.how})`}\n${result.report}`);
    tests += Number(/^# tests (\d+)/m.exec(result.report)?.[1] ?? 0);
    failedTests += Number(/^# fail (\d+)/m.exec(result.report)?.[1] ?? 0);
    if (!result.ok) failed.push({ file, names: [...result.report.matchAll(/^not ok \d+ - (.*)$/gm)].map((m) => m[1]) });
  }
}
await Promise.all(Array.from({ length: jobs }, worker));

console.log(`# end-to-end: ${tests} tests in ${files.length} files, ${failedTests} failed`);
for (const { file, names } of failed) console.log(`# failed: ${basename(file)}${names.length ? `: ${names.join('; ')}` : ''}`);
process.exitCode = failed.length ? 1 : 0;
