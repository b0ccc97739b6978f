// Spoken test audio as the page's recorder produces it: a flite voice, encoded
// as WebM with Opus. The bundled engine hears flite voices well.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

// The recording's bytes, as a plain array (what the bridge sends as a byte list).
export function spokenRecording(sentence) {
  const work = mkdtempSync(join(tmpdir(), 'dorvalint-spoken-'));
  try {
    const wav = join(work, 'speech.wav');
    const webm = join(work, 'speech.webm');
    execFileSync('flite', ['-voice', 'slt', '-t', sentence, '-o', wav]);
    execFileSync('ffmpeg', ['-loglevel', 'error', '-y', '-i', wav, '-c:a', 'libopus', '-b:a', '128k', webm]);
    return Array.from(readFileSync(webm));
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

// How many of the sentence's words the heard text holds.
export function wordsHeard(sentence, heard) {
  const words = heard
    .toLowerCase()
    .replace(/[^a-z ]/g, ' ')
    .split(/\s+/)
    .filter(Boolean);
  return sentence.split(' ').filter((w) => words.includes(w)).length;
}
