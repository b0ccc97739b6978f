// A private X server for one test file: Xvfb on a display number it picks itself.
import { spawn } from 'node:child_process';

// `extraArgs` go to the server as they are (['-extension', 'GLX'] leaves one out).
export async function startXvfb({ width = 1600, height = 1000, extraArgs = [] } = {}) {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset', ...extraArgs], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error('Xvfb did not start')), 10000);
    proc.stdio[3].on('data', (chunk) => {
      text += chunk.toString();
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(`:${text.trim()}`);
      }
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  const helpers = [];
  return {
    display,
    // Starts a program on this display that lives as long as the server.
    startClient(command, args = [], env = {}) {
      const child = spawn(command, args, { env: { ...process.env, ...env, DISPLAY: display }, stdio: 'ignore' });
      helpers.push(child);
      return child;
    },
    async stop() {
      for (const child of helpers) child.kill('SIGKILL');
      proc.kill('SIGTERM');
      await new Promise((resolve) => (proc.exitCode !== null ? resolve() : proc.once('exit', resolve)));
    },
  };
}

// A desktop on the server as users have it: openbox as the window manager (it
// keeps some key combinations for itself, Ctrl+Alt+arrows among them) and,
// with `tray`, a tray host at the bottom right.
export async function startDesktop(x, { tray = true } = {}) {
  x.startClient('openbox');
  const deadline = Date.now() + 10000;
  for (;;) {
    const check = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], x.display).catch(() => '');
    if (check.includes('window id')) break;
    if (Date.now() > deadline) throw new Error('openbox did not start');
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  if (tray) {
    x.startClient('trayer', ['--edge', 'bottom', '--align', 'right', '--widthtype', 'pixel', '--width', '64', '--heighttype', 'pixel', '--height', '32']);
  }
}

export function run(command, args, display) {
  return new Promise((resolve, reject) => {
    const child = spawn(command, args, { env: { ...process.env, DISPLAY: display } });
    let out = '';
    let err = '';
    child.stdout.on('data', (c) => (out += c));
    child.stderr.on('data', (c) => (err += c));
    child.on('exit', (code) => (code === 0 ? resolve(out) : reject(new Error(`${command} ${args.join(' ')}: ${code} ${err}`))));
  });
}
