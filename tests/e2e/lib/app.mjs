// Starts the real program under a test X server and reaches its main page
// through the web engine's remote-debugging port (tests only).
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { sleep, waitFor } from './wait.mjs';
export { waitFor } from './wait.mjs';

const ROOT = resolve(new URL('../../..', import.meta.url).pathname);
export const BINARY = process.env.DORVALINT_BINARY || join(ROOT, 'build', 'dorvalint');

function unusedPort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

// The debugging ports of this process's programs that still run. The web
// engine takes no port 0, so a port is picked free and let go before the
// program binds it; the kernel may hand it out again meanwhile, and two of
// our programs started back to back must not be given the same one.
const portsGiven = new Set();

async function freePort() {
  for (;;) {
    const port = await unusedPort();
    if (!portsGiven.has(port)) return port;
  }
}

// A home of its own for each test: runtime folder (single-instance socket),
// data (web storage) and configuration (hotkey file).
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'dorvalint-e2e-'));
  const runtime = join(home, 'run');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  // A temporary folder of its own: each start clears stale recordings from it.
  const tmp = join(home, 'tmp');
  mkdirSync(tmp);
  return {
    home,
    env: {
      HOME: home,
      XDG_RUNTIME_DIR: runtime,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      TMPDIR: tmp,
    },
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}

// The program each page came from, for the message of a call whose page is gone.
const pageOwners = new WeakMap();

export class App {
  constructor(proc, port) {
    this.proc = proc;
    this.port = port;
    this.lines = [];
    this.errLines = [];
    this.waiters = [];
    portsGiven.add(port);
    this.exited = new Promise((resolveExit) => {
      proc.on('exit', (code, signal) => {
        portsGiven.delete(port);
        resolveExit({ code, signal });
      });
      // A program that could not be started never exits.
      proc.on('error', (error) => resolveExit({ code: null, signal: null, error }));
    });
    const collect = (stream, into) => {
      let rest = '';
      stream.on('data', (chunk) => {
        rest += chunk.toString();
        const parts = rest.split('\n');
        rest = parts.pop();
        for (const line of parts) {
          into.push(line);
          this.waiters = this.waiters.filter((w) => !w(line));
        }
      });
    };
    collect(proc.stdout, this.lines);
    collect(proc.stderr, this.errLines);
  }

  output() {
    return this.lines.join('\n');
  }

  // Resolves with the first line (stdout or stderr) that contains the text, past or future.
  waitForLine(text, timeoutMs = 20000) {
    return this.waitForLineAmong([...this.lines, ...this.errLines], text, timeoutMs);
  }

  // The same, of the lines after the first `mark` of standard output (a mark is
  // `lines.length` at the moment that counts) and the ones still to come.
  waitForLineAfter(mark, text, timeoutMs = 20000) {
    return this.waitForLineAmong(this.lines.slice(mark), text, timeoutMs);
  }

  waitForLineAmong(past, text, timeoutMs) {
    const seen = past.find((l) => l.includes(text));
    if (seen) return Promise.resolve(seen);
    return new Promise((resolveLine, reject) => {
      const timer = setTimeout(() => reject(new Error(`no line with "${text}" in:\n${this.output()}`)), timeoutMs);
      this.waiters.push((line) => {
        if (!line.includes(text)) return false;
        clearTimeout(timer);
        resolveLine(line);
        return true;
      });
    });
  }

  // The debugging address this program's web engine printed in its latest
  // run, or why it has none. The address names the engine's own browser id,
  // so a connection to it never reaches another program that holds the port.
  debuggingAddress() {
    let address;
    let refused = false;
    for (const line of this.errLines) {
      const listening = line.match(/DevTools listening on (ws:\/\/\S+)/);
      if (listening) [address, refused] = [listening[1], false];
      else if (line.includes('Cannot start http server for devtools')) [address, refused] = [undefined, true];
    }
    return { address, refused };
  }

  async connect() {
    const deadline = Date.now() + 30000;
    let lastError = new Error('the web engine printed no debugging address');
    while (Date.now() < deadline) {
      const { address, refused } = this.debuggingAddress();
      if (refused) {
        throw new Error(`the web engine could not listen on its debugging port ${this.port}: another program holds it\n${this.fate()}`);
      }
      if (address) {
        try {
          this.browser = await chromium.connectOverCDP(address, { noDefaults: true });
          break;
        } catch (error) {
          lastError = error; // an address of the run before a restart
        }
      }
      await sleep(200);
    }
    if (!this.browser) throw new Error(`could not reach the web engine: ${lastError}`);
    return this;
  }

  async page(urlPart = '/index.html', timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      for (const context of this.browser.contexts()) {
        for (const page of context.pages()) {
          if (page.url().includes(urlPart)) {
            pageOwners.set(page, this);
            await page.waitForFunction(() => !!window.__DORVALINT_BRIDGE__, null, { timeout: timeoutMs }).catch(() => {});
            return page;
          }
        }
      }
      await sleep(100);
    }
    throw new Error(`no page ${urlPart}`);
  }

  // Drops the remote-debugging connection. Its close may wait for an answer
  // the engine never sends: bounded.
  async disconnect() {
    if (this.browser) await Promise.race([this.browser.close().catch(() => {}), sleep(2000)]);
    this.browser = undefined;
  }

  // A fresh connection: after a page's render process ended, the old
  // connection's page objects stay crashed even once the page is loaded again.
  async reconnect() {
    await this.disconnect();
    return this.connect();
  }

  // What became of the program, for a page that is gone: whether it still
  // runs or how it ended, and its last lines.
  fate() {
    const { exitCode, signalCode } = this.proc;
    const state = exitCode === null && signalCode === null ? 'still running' : `ended (exit code ${exitCode}, signal ${signalCode})`;
    const connection = this.browser?.isConnected() ? 'connected' : 'not connected';
    const last = (lines) => lines.slice(-40).join('\n');
    return `the program is ${state}, its remote-debugging connection ${connection}\n--- last output\n${last(this.lines)}\n--- last errors\n${last(this.errLines)}`;
  }

  // How many lines on standard output so far contain the text.
  count(text) {
    return this.lines.filter((l) => l.includes(text)).length;
  }

  // The program goes first: closing the remote-debugging connection while the
  // engine is still up waits 30 s for an answer that never comes.
  async stop() {
    if (this.proc.exitCode === null && this.proc.signalCode === null) {
      try {
        process.kill(-this.proc.pid, 'SIGKILL');
      } catch {
        this.proc.kill('SIGKILL');
      }
    }
    await this.exited;
    if (this.browser) await this.browser.close().catch(() => {});
  }
}

// With `gate`, the program starts only once that file exists (to start several at one moment).
export async function startApp({ display, home, env = {}, args = [], cwd, binary = BINARY, gate } = {}) {
  const port = await freePort();
  const [command, argv] = gate ? ['/bin/sh', ['-c', 'while [ ! -e "$0" ]; do sleep 0.002; done; exec "$@"', gate, binary, ...args]] : [binary, args];
  const proc = spawn(command, argv, {
    cwd: cwd || home.home,
    detached: true, // its own process group, so its web engine processes go with it
    env: {
      ...process.env,
      ...home.env,
      DISPLAY: display,
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
      QTWEBENGINE_CHROMIUM_FLAGS: '--no-sandbox --disable-gpu',
      ...env,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  return new App(proc, port);
}

// Starts the program in a home of its own, waits for its set-up and main page,
// runs fn(app, page, home), then stops the program and removes the home.
export async function withApp({ display, env }, fn) {
  const home = makeHome();
  const app = await startApp({ display, home, env });
  try {
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    await fn(app, page, home);
  } finally {
    await app.stop();
    home.remove();
  }
}

// The children of `parent` as {pid, state, name, cmdline}, from /proc.
export function childrenOf(parent) {
  const children = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat, cmdline;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      cmdline = readFileSync(`/proc/${entry}/cmdline`, 'utf8');
    } catch {
      continue; // ended meanwhile
    }
    const close = stat.lastIndexOf(')');
    const [state, ppid] = stat.slice(close + 2).split(' ');
    if (Number(ppid) === parent) children.push({ pid: Number(entry), state, name: stat.slice(stat.indexOf('(') + 1, close), cmdline });
  }
  return children;
}

// Calls a back-end command from the page; never throws, answers {ok, value|error}.
// A page that is gone (closed or crashed) throws, saying what became of its program.
export function invoke(page, command, args = {}) {
  return page
    .evaluate(
      ([c, a]) =>
        window.__DORVALINT_BRIDGE__.invoke(c, a).then(
          (value) => ({ ok: true, value }),
          (error) => ({ ok: false, error: String(error) }),
        ),
      [command, args],
    )
    .catch((error) => {
      const owner = pageOwners.get(page);
      if (owner && (page.isClosed() || /closed|crashed/i.test(error.message))) error.message += `\nat ${command}: ${owner.fate()}`;
      throw error;
    });
}

// Starts recording the named events in the page; read them with recordedEvents.
export function recordEvents(page, names) {
  return page.evaluate((list) => {
    window.__recorded = window.__recorded || [];
    for (const name of list) window.__DORVALINT_BRIDGE__.listen(name, (payload) => window.__recorded.push({ name, payload }));
  }, names);
}

export function recordedEvents(page) {
  return page.evaluate(() => window.__recorded || []);
}

// Resolves once the main page has set itself up: its connection test, the
// back end's state reset and its event subscriptions are done. A press before
// then may be cleared by that reset.
export async function pageSetUp(page, timeoutMs = 30000) {
  await page.waitForFunction(() => Array.isArray(window.dorvaLintUnlisteners), null, { timeout: timeoutMs, polling: 100 });
}
