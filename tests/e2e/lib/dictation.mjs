// The real program with a spoken sentence on its fake microphone and a text
// window of another X client with the focus: hold the hotkey, let the words
// play, release, and read what arrived.
import { renameSync } from 'node:fs';
import { join } from 'node:path';
import { before, after } from 'node:test';
import { run, startXvfb } from './xserver.mjs';
import { childrenOf, makeHome, startApp, invoke, pageSetUp } from './app.mjs';
import { noiseWav, spokenWav } from './spoken-wav.mjs';
import { startTextWindow } from './text-window.mjs';
import { monotonicMs, sleep, waitFor } from './wait.mjs';

export const POPUP_TITLE = 'Dorvalint Recording';
// The silence before the words, and how far into the file the press comes:
// the capture the page opens after a device change plays the file from its
// opening, and the engine's ear was tuned with recordings that start that far
// into it (one that starts at the opening hears the same words otherwise).
const SILENCE_BEFORE_S = 3;
const PRESS_INTO_FILE_MS = 1500;
let takes = 0;

// The fake microphone reads this file anew for every capture it opens (one a
// page, shared by the page's streams while any is open): a sentence written
// here is what the streams opened after the last one closed hear, from its start.
export function microphoneFlags(file) {
  return `--no-sandbox --disable-gpu --use-fake-device-for-media-stream --use-fake-ui-for-media-stream ` + `--use-file-for-fake-audio-capture=${file}%noloop`;
}

export async function startDictationSetup(x, home, { env = {}, binary } = {}) {
  const microphone = join(home.home, 'microphone.wav');
  spokenWav(microphone, 'ready', { silenceBefore: SILENCE_BEFORE_S });
  const editor = await startTextWindow(x.display, { geometry: '640x300+1250+40' });
  const app = await startApp({
    display: x.display,
    home,
    binary,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: microphoneFlags(microphone), ...env },
  });
  await app.connect();
  const page = await app.page('/index.html');
  const consoleLines = [];
  page.on('console', (message) => consoleLines.push(message.text()));
  await pageSetUp(page);
  // The model is loaded before the first dictation, as a user's first one waits for it anyway.
  await invoke(page, 'preload_whisper_model', { modelName: 'base' });
  return { app, page, editor, consoleLines, microphone };
}

// A home and dictation set-up of its own for one test on the X server x:
// fn(setup, home), then the program, its text window and the home are gone,
// however fn ended; `env` (or a function of the home giving it) goes to the program.
export async function withDictationSetup(x, { env = {}, binary } = {}, fn) {
  const home = makeHome();
  let setup;
  try {
    setup = await startDictationSetup(x, home, { env: typeof env === 'function' ? env(home) : env, binary });
    return await fn(setup, home);
  } finally {
    await setup?.app.stop();
    setup?.editor.stop();
    home.remove();
  }
}

// One X server, home and dictation set-up for all the tests of a file, made
// before them and gone after them; `env` (or a function of the home giving it)
// goes to the program, and `afterSetUp(file)` runs once it is up (a file's own
// `before` may run beside this one). The fields are there once the tests run.
export function dictationTestFile({ env = {}, width = 1920, height = 1080, afterSetUp } = {}) {
  const file = {};
  before(async () => {
    file.x = await startXvfb({ width, height });
    file.home = makeHome();
    file.setup = await startDictationSetup(file.x, file.home, { env: typeof env === 'function' ? env(file.home) : env });
    await afterSetUp?.(file);
  });
  after(async () => {
    await file.setup?.app.stop();
    file.setup?.editor.stop();
    file.home?.remove();
    await file.x?.stop();
  });
  return file;
}

// Visible popup windows (the recording indicator) on the display.
export async function visiblePopups(display) {
  try {
    const out = await run('xdotool', ['search', '--onlyvisible', '--name', `^${POPUP_TITLE}$`], display);
    return out.split('\n').filter(Boolean).length;
  } catch {
    return 0; // xdotool answers 1 when nothing matches
  }
}

// The program's persistent speech worker (the interpreter running the worker script), if one runs.
export function speechWorkerPid(app) {
  return childrenOf(app.proc.pid).find((c) => c.state !== 'Z' && c.cmdline.includes('_answers_fd'))?.pid;
}

export async function operationOpen(page) {
  const answer = await invoke(page, 'check_recording_state');
  return answer.ok ? answer.value : undefined;
}

// Back-end commands the road needs that the program does not route yet.
export async function missingCommands(page, names) {
  const missing = [];
  for (const name of names) {
    const answer = await invoke(page, name, {});
    if (!answer.ok && /not found/i.test(answer.error)) missing.push(name);
  }
  return missing;
}

// The sentence on the microphone and the page's streams opened anew, so that
// the next recording hears it from its start; answers when its words are over.
// With `noise` ({kind, volume, seconds}) the microphone hears that noise instead.
export async function speakNext(setup, sentence, { voice = 'slt', silenceAfter = 8, noise } = {}) {
  const next = `${setup.microphone}.next.wav`;
  const spoken = noise
    ? noiseWav(next, { ...noise, silenceBefore: SILENCE_BEFORE_S, silenceAfter })
    : spokenWav(next, sentence, { voice, silenceBefore: SILENCE_BEFORE_S, silenceAfter, seed: ++takes });
  renameSync(spoken.file, setup.microphone);
  // The streams of one page share the capture any of them still holds, and a
  // stream being opened (the refill after a recording) holds the old file's:
  // the device change comes once the page is opening none, in the same turn
  // of its loop. The change empties the pool and the pre-warmed stream at
  // once; once nothing is being opened again, each stream a recording may
  // take was opened on this file (or could not be: a missing microphone).
  const openedMs = await setup.page.evaluate(async (limitMs) => {
    const opened = async (when) => {
      const deadline = Date.now() + limitMs;
      while (window.dorvaLintMicrophonePool().opening > 0) {
        if (Date.now() > deadline) throw new Error(`the page was still opening microphone streams ${limitMs} ms ${when}`);
        await new Promise((resolve) => setTimeout(resolve, 10));
      }
    };
    await opened('before the device change');
    navigator.mediaDevices.dispatchEvent(new Event('devicechange'));
    const changedAt = Date.now();
    await opened('after the device change');
    return Date.now() - changedAt;
  }, 10000);
  // The press's place in the file (a time the test sets, not a wait for the
  // page), which a slow opening may already have passed.
  await sleep(Math.max(0, PRESS_INTO_FILE_MS - openedMs));
  return spoken;
}

const PASTE_WAIT_LINE = '⏳ Waiting for the keys to be released before the paste keystroke';

// One dictation: the sentence on the microphone, the streams opened anew, the
// hotkey held while the words play (at least `holdMs`), then released (V and
// then Ctrl and Alt at once, or with `modifiersHeldMs` Ctrl and Alt still held
// that long after V (after the program began to wait for the keys, with
// `modifiersHeldFromPasteWait`), or with `letterHeldMs` Ctrl and Alt first and V that
// long after them). Answers what the text window holds afterwards (and just
// before the release, and with `modifiersHeldMs` or `letterHeldMs` just before
// the last key went up) and what was seen.
// `whileHeld` runs once the words have played, before the keys go up; with
// `untilText` the dictation ends as soon as text arrived (for a press right after it).
// With `target` the text goes to that window instead of the text window (see
// fileTarget in paste-clients.mjs).
export async function dictate(
  setup,
  x,
  sentence,
  {
    modifiersHeldMs = 0,
    modifiersHeldFromPasteWait = false,
    letterHeldMs = 0,
    waitMs = 25000,
    expectText = true,
    screenshotWhileRecording,
    voice = 'slt',
    holdMs = 0,
    silenceAfter = 8,
    whileHeld,
    untilText = false,
    target,
    noise,
  } = {},
) {
  const { page, consoleLines } = setup;
  const editor = target ?? setup.editor;
  // A press while the last dictation is still being transcribed is refused: a
  // loaded machine can still be transcribing a recording a test made just before.
  await waitFor(async () => (await operationOpen(page)) === false, 30000, 'the last dictation to end');
  const linesBefore = consoleLines.length;
  editor.clear();
  editor.focus();
  const changesBefore = editor.changes();
  const spoken = await speakNext(setup, sentence, { voice, silenceAfter, noise });
  await run('xdotool', ['keydown', 'ctrl+alt+v'], x.display);
  const pressedAt = Date.now();
  // The recording indicator shows within a moment of the press; none counts as 0 once that time is over.
  const popupsWhileRecording = await waitFor(() => visiblePopups(x.display), 5000, 'the recording indicator').catch(() => 0);
  if (screenshotWhileRecording) await run('import', ['-window', 'root', screenshotWhileRecording], x.display);
  // Until the words have played, plus a little, counted from the press.
  await sleep(Math.max(0, (spoken.wordsUntil + 0.6) * 1000 - (Date.now() - pressedAt), holdMs - (Date.now() - pressedAt)));
  if (whileHeld) await whileHeld();
  // Taken before the key goes up, so a measured time never leaves out the release's way. The
  // wall clock for the program's log lines, the monotonic one for durations: a machine that
  // brings its wall clock into line slews it (seen here 0.5 % fast for minutes).
  const releasedAt = Date.now();
  const releasedLines = setup.app.lines.length;
  const releasedMono = monotonicMs();
  const textBeforeRelease = editor.text();
  let textWhileHeld;
  if (letterHeldMs > 0) {
    await run('xdotool', ['keyup', 'alt', 'ctrl'], x.display);
    await sleep(letterHeldMs);
    textWhileHeld = editor.text();
    await run('xdotool', ['keyup', 'v'], x.display);
  } else {
    await run('xdotool', ['keyup', 'v'], x.display);
    if (modifiersHeldMs > 0) {
      // Counted from the program's wait for the keys, which starts after the
      // transcription, however long that took; else from the release.
      if (modifiersHeldFromPasteWait) await setup.app.waitForLineAfter(releasedLines, PASTE_WAIT_LINE, waitMs);
      await sleep(modifiersHeldMs);
      textWhileHeld = editor.text();
      await run('xdotool', ['keyup', 'alt'], x.display);
      await sleep(100);
    }
    await run('xdotool', ['keyup', 'alt', 'ctrl'], x.display);
  }
  const text = expectText ? await editor.waitForText((t) => t.trim().length > 0, waitMs) : (await sleep(6000), editor.text());
  const arrivedMs = monotonicMs() - releasedMono;
  if (untilText) return { text, firstText: text, releasedAt, releasedMono, arrivedMs };
  // The operation is closed once the page has finished with the recording.
  let closed = false;
  const closeDeadline = Date.now() + 10000;
  while (Date.now() < closeDeadline) {
    if ((await operationOpen(page)) === false) {
      closed = true;
      break;
    }
    await sleep(100);
  }
  // A second paste would arrive within this time.
  await sleep(1500);
  return {
    text: editor.text(),
    firstText: text,
    textBeforeRelease,
    textWhileHeld,
    changes: editor.changes() - changesBefore,
    releasedAt,
    releasedMono,
    arrivedMs,
    closed,
    popupsWhileRecording,
    popupsAfter: await visiblePopups(x.display),
    // What the page said about its microphone streams meanwhile, for a failure's message.
    streamLines: consoleLines.slice(linesBefore).filter((l) => /MediaRecorder|pre-warm|pool|Audio size|❌|⚠️/.test(l)),
  };
}
