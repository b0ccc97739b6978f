// Spoken test audio made at test time with Debian's flite, padded with
// silence: the web engine's fake microphone plays the file from the moment a
// stream opens, so the silence before the words is the time the test has to
// press the hotkey.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';

// Reads the 16-bit mono PCM samples of a plain WAV file.
function pcmOf(file) {
  const bytes = readFileSync(file);
  if (bytes.toString('ascii', 0, 4) !== 'RIFF' || bytes.toString('ascii', 8, 12) !== 'WAVE') throw new Error(`${file} is no WAV file`);
  let offset = 12;
  let rate = 16000;
  while (offset + 8 <= bytes.length) {
    const id = bytes.toString('ascii', offset, offset + 4);
    const size = bytes.readUInt32LE(offset + 4);
    if (id === 'fmt ') rate = bytes.readUInt32LE(offset + 12);
    if (id === 'data') return { rate, pcm: bytes.subarray(offset + 8, offset + 8 + size) };
    offset += 8 + size + (size % 2);
  }
  throw new Error(`${file} has no data chunk`);
}

function wavFile(rate, pcm) {
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + pcm.length, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(pcm.length, 40);
  return Buffer.concat([header, pcm]);
}

// A faint noise of one step either way, different for each seed: the same
// sentence twice is then never the same recording (as no two spoken ones are).
function dithered(pcm, seed) {
  const out = Buffer.from(pcm);
  let state = seed >>> 0 || 1;
  for (let i = 0; i + 1 < out.length; i += 2) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    const value = out.readInt16LE(i) + ((state >>> 30) % 3) - 1;
    out.writeInt16LE(Math.max(-32768, Math.min(32767, value)), i);
  }
  return out;
}

// Writes `silenceBefore` s of silence, the sentence, then `silenceAfter` s;
// answers the file and the times (s from the file's start) the words take.
export function spokenWav(file, sentence, { voice = 'slt', silenceBefore = 2, silenceAfter = 8, seed } = {}) {
  const raw = `${file}.flite.wav`;
  execFileSync('flite', ['-voice', voice, '-t', sentence, '-o', raw]);
  const { rate, pcm } = pcmOf(raw);
  const pad = (seconds) => Buffer.alloc(Math.round(seconds * rate) * 2);
  const whole = Buffer.concat([pad(silenceBefore), pcm, pad(silenceAfter)]);
  writeFileSync(file, wavFile(rate, seed === undefined ? whole : dithered(whole, seed)));
  const spoken = pcm.length / 2 / rate;
  return { file, spokenSeconds: spoken, wordsFrom: silenceBefore, wordsUntil: silenceBefore + spoken };
}

// Writes `silenceBefore` s of silence, `seconds` of sox's noise of that kind
// ("pinknoise", "brownnoise") at that volume, then `silenceAfter` s; answers
// as spokenWav does, the noise taking the words' place.
export function noiseWav(file, { kind = 'pinknoise', volume = 0.05, seconds = 3, silenceBefore = 2, silenceAfter = 8 } = {}) {
  execFileSync('sox', [
    '-n',
    '-r',
    '16000',
    '-c',
    '1',
    '-b',
    '16',
    file,
    'synth',
    String(seconds),
    kind,
    'vol',
    String(volume),
    'pad',
    String(silenceBefore),
    String(silenceAfter),
  ]);
  return { file, spokenSeconds: seconds, wordsFrom: silenceBefore, wordsUntil: silenceBefore + seconds };
}

// The share of the expected words missing from or wrong in the heard text
// (a word error rate over lower-case words without marks).
export function wordErrorRate(expected, heard) {
  const words = (text) =>
    text
      .toLowerCase()
      .replace(/[^\p{L}\p{N}' ]+/gu, ' ')
      .split(/\s+/)
      .filter(Boolean);
  const a = words(expected);
  const b = words(heard);
  const d = Array.from({ length: a.length + 1 }, (_, i) => [i, ...new Array(b.length).fill(0)]);
  for (let j = 1; j <= b.length; j++) d[0][j] = j;
  for (let i = 1; i <= a.length; i++) {
    for (let j = 1; j <= b.length; j++) {
      d[i][j] = Math.min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    }
  }
  return a.length === 0 ? (b.length === 0 ? 0 : 1) : d[a.length][b.length] / a.length;
}

// How many word errors a dictation of the bundled engine may have and still
// count as heard: one word in three.
export const MAX_WORD_ERRORS = 0.34;

export function assertHeard(sentence, text, what) {
  const errors = wordErrorRate(sentence, text);
  assert.ok(errors <= MAX_WORD_ERRORS, `${what}: "${sentence}" arrived as "${text}" (word errors ${errors.toFixed(2)})`);
}
