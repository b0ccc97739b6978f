// The desktop's notification service, as a test fixture: a private session bus
// with a small service on it that records every Notify call, so a test reads
// exactly which notifications the program showed.
import { spawn } from 'node:child_process';
import { resolve } from 'node:path';
import { startSessionBus } from './session-bus.mjs';
import { waitFor } from './wait.mjs';

const SERVICE = resolve(new URL('../fixtures/notification-service.py', import.meta.url).pathname);

export async function startNotificationService() {
  const bus = await startSessionBus();
  // Debian's interpreter: its D-Bus and GLib modules.
  const proc = spawn('/usr/bin/python3', [SERVICE, bus.address], { stdio: ['ignore', 'pipe', 'inherit'] });
  const shown = [];
  let ready = false;
  let pending = '';
  proc.stdout.on('data', (chunk) => {
    pending += chunk;
    let end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const line = pending.slice(0, end);
      pending = pending.slice(end + 1);
      if (line === 'ready') ready = true;
      else if (line) shown.push(JSON.parse(line));
    }
  });
  await waitFor(() => ready || proc.exitCode !== null, 10000, 'the notification service to own its name');
  if (!ready) throw new Error(`the notification service exited with ${proc.exitCode}`);
  return {
    // For the program's environment.
    env: { DBUS_SESSION_BUS_ADDRESS: bus.address },
    // The bodies of the notifications shown so far, in order.
    bodies: () => shown.map((n) => n.body),
    shown: () => [...shown],
    async waitForCount(count, timeoutMs = 30000) {
      await waitFor(() => shown.length >= count, timeoutMs, `${count} notification(s); shown: ${JSON.stringify(shown.map((n) => n.body))}`);
      return shown.map((n) => n.body);
    },
    async stop() {
      proc.kill('SIGTERM');
      await new Promise((r) => (proc.exitCode !== null || proc.signalCode !== null ? r() : proc.once('exit', r)));
      await bus.stop();
    },
  };
}
