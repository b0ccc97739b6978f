// The HTTP speech service as the real program starts it: its own health check
// passes, and the service refuses every caller but the program (another host
// name, a web page's request, no or a wrong token) and a body over its limit
// before reading it. Uses port 5001.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, closeSync, openSync, ftruncateSync } from 'node:fs';
import { join } from 'node:path';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, startApp, invoke, waitFor } from './lib/app.mjs';

const SERVICE = 'http://127.0.0.1:5001';
const LIMIT = 100 * 1024 * 1024;

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

// curl's answer: status, body and how much of the request body it sent.
function curl(args) {
  return new Promise((resolve, reject) => {
    const child = spawn('curl', ['-s', '--noproxy', '*', '-o', '-', '-w', '\n%{http_code} %{size_upload}', ...args]);
    let out = '';
    child.stdout.on('data', (c) => (out += c));
    child.on('error', reject);
    child.on('exit', (code) => {
      const cut = out.lastIndexOf('\n');
      const [status, sent] = out
        .slice(cut + 1)
        .split(' ')
        .map(Number);
      resolve({ code, status, body: out.slice(0, cut), sent });
    });
  });
}

const peakMemoryKb = (pid) => Number(/VmHWM:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

test('the program health-checks the service it starts; the service answers no one else', async () => {
  const home = makeHome();
  const app = await startApp({ display: x.display, home });
  let pid;
  try {
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    const started = await invoke(page, 'start_whisper_service');
    assert.deepEqual(started, { ok: true, value: null }, app.output());
    pid = Number(/PID: (\d+)/.exec(await app.waitForLine('✅ Whisper service process started with PID: '))[1]);
    await app.waitForLine('✅ Whisper service health check passed');

    // The token reached the service through its environment only.
    const environment = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
    const token = environment.find((e) => e.startsWith('DORVALINT_SERVICE_TOKEN='))?.split('=')[1];
    assert.match(token ?? '', /^[0-9a-f]{64}$/);
    assert.ok(!readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes(token));
    assert.ok(!app.output().includes(token), 'never logged');

    const auth = ['-H', `Authorization: Bearer ${token}`];
    const cases = [
      { what: 'the program itself', args: [...auth, `${SERVICE}/health`], status: 200 },
      { what: 'by the name localhost', args: [...auth, '-H', 'Host: localhost:5001', `${SERVICE}/health`], status: 200 },
      { what: 'another host name (DNS rebinding)', args: [...auth, '-H', 'Host: attacker.example:5001', `${SERVICE}/health`], status: 403 },
      {
        what: "a web page's simple POST",
        args: [...auth, '-H', 'Origin: https://attacker.example', '-H', 'Content-Type: text/plain', '--data-binary', 'hello', `${SERVICE}/transcribe`],
        status: 403,
      },
      { what: 'no token', args: [`${SERVICE}/health`], status: 401 },
      { what: 'no token, by a POST', args: ['--data-binary', 'hello', `${SERVICE}/transcribe`], status: 401 },
      { what: 'a wrong token', args: ['-H', `Authorization: Bearer ${'0'.repeat(64)}`, `${SERVICE}/health`], status: 401 },
    ];
    for (const c of cases) {
      const answer = await curl(c.args);
      assert.equal(answer.status, c.status, `${c.what}: ${answer.body}`);
      const body = JSON.parse(answer.body);
      if (c.status === 200) assert.deepEqual(body, { status: 'healthy', models_loaded: [], port: 5001 }, c.what);
      else assert.deepEqual(Object.keys(body), ['error', 'text', 'language'], c.what);
    }

    // 600 MB of audio (a sparse file: no disk used), once with its length and once in chunks.
    const big = join(home.home, 'big.bin');
    const fd = openSync(big, 'w');
    ftruncateSync(fd, 6 * LIMIT);
    closeSync(fd);
    const peakBefore = peakMemoryKb(pid);
    const declared = await curl([...auth, '-X', 'POST', '-T', big, `${SERVICE}/transcribe`]);
    assert.equal(declared.status, 413, declared.body);
    assert.ok(declared.sent < LIMIT / 10, `refused before its body was sent (${declared.sent} bytes went)`);
    const chunked = await curl([...auth, '-H', 'Transfer-Encoding: chunked', '-X', 'POST', '-T', big, `${SERVICE}/transcribe`]);
    // Refused once it passes the limit: the answer, or the connection closed under the rest.
    assert.ok(chunked.status === 413 || chunked.code !== 0, `${chunked.status}: ${chunked.body}`);
    assert.ok(chunked.sent < 2 * LIMIT, `${chunked.sent} bytes went`);
    const grownMb = (peakMemoryKb(pid) - peakBefore) / 1024;
    assert.ok(grownMb < 300, `the service grew by ${grownMb} MB`);
    assert.equal((await curl([...auth, `${SERVICE}/health`])).status, 200, 'still serving');

    assert.deepEqual(await invoke(page, 'stop_whisper_service'), { ok: true, value: null });
    await waitFor(() => !alive(pid), 10000, 'the service gone');
  } finally {
    if (pid && alive(pid)) process.kill(pid, 'SIGKILL');
    await app.stop();
    home.remove();
  }
});

// Another local user's HTTP server holding the port first gets every
// connection to it: the program does not take it for its service.
test("another user's HTTP server on the service port is not taken for the service", async () => {
  const home = makeHome();
  const server = spawn(
    'setpriv',
    ['--reuid=nobody', '--regid=nogroup', '--clear-groups', '/usr/bin/python3', '-m', 'http.server', '--bind', '127.0.0.1', '5001'],
    {
      cwd: '/',
      stdio: 'ignore',
    },
  );
  const app = await startApp({ display: x.display, home });
  try {
    await waitFor(async () => (await curl([`${SERVICE}/`])).status === 200, 10000, 'the other server answering');
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    const taken = { ok: false, error: 'Port 5001 is taken by another program' };
    assert.deepEqual(await invoke(page, 'check_whisper_service'), taken);
    assert.deepEqual(await invoke(page, 'start_whisper_service'), taken);
    assert.ok(!app.output().includes('✅ Whisper service'), app.output());
    assert.ok(!app.output().includes('Whisper service process started'), 'nothing was started');
    assert.deepEqual(await invoke(page, 'stop_whisper_service'), { ok: true, value: null });
    assert.equal((await curl([`${SERVICE}/`])).status, 200, 'not ours to stop');
  } finally {
    server.kill('SIGKILL');
    await app.stop();
    home.remove();
  }
});
