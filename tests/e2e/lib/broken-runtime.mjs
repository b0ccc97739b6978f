// A speech runtime whose interpreter fails at once, as one without its
// packages does: its folder for DORVALINT_RESOURCE_DIR, removed afterwards.
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export function brokenSpeechRuntime() {
  const root = mkdtempSync(join(tmpdir(), 'dorvalint-broken-runtime-'));
  const resources = join(root, 'resources');
  mkdirSync(join(resources, 'python', 'bin'), { recursive: true });
  writeFileSync(join(resources, 'whisper_service_faster.py'), '');
  const python = join(resources, 'python', 'bin', 'python3');
  writeFileSync(python, '#!/bin/sh\necho "ModuleNotFoundError: No module named \'faster_whisper\'" >&2\nexit 1\n');
  chmodSync(python, 0o755);
  return { resources, remove: () => rmSync(root, { recursive: true, force: true }) };
}
