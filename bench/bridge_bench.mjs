// Run by hand: node bench/bridge_bench.mjs [path/to/dorvalint [path/to/other/dorvalint]]
// A 30 s recording through the page bridge of the real program under Xvfb;
// given two programs (an older build, say), both run side by side and the
// bridge's calls alternate between them, so both see the machine alike.
// The recording is made once by the page's engine from its fake microphone
// (WebM with Opus at the page's bit rate, spoken words), then:
// - the bridge: the page's call of "store_recording_audio_data" from the
//   recording's bytes until its answer, made as each program's page makes it
//   (a wrapper that carries binary takes the bytes as they are; an older one
//   the list of byte values its page built in one preallocated loop), and the
//   same with a list of byte values (the command itself only keeps the bytes,
//   so this is the way there and the short way back);
// - the main process's resident memory at rest, after those calls, and after
//   20 dictations' worth of that recording: each one transcribed by the speech
//   worker and stored, as the page does with every recording.
import { readFileSync, renameSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { resolve } from 'node:path';

const binaries = process.argv.slice(2).map((b) => resolve(b));
if (binaries.length === 0) binaries.push(resolve(new URL('../build/dorvalint', import.meta.url).pathname));
const { startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { makeHome, invoke } = await import('../tests/e2e/lib/app.mjs');
const { startDictationSetup } = await import('../tests/e2e/lib/dictation.mjs');
const { spokenWav } = await import('../tests/e2e/lib/spoken-wav.mjs');

const BRIDGE_RUNS = 15;
const DICTATIONS = 20;
const RECORDING_S = 30;
const PARAGRAPH = 'we will meet at the office tomorrow morning and then drive to the station together. '
  + 'the train leaves at half past nine, so please bring the tickets and the papers for the meeting. '
  + 'after lunch we will walk along the river, look at the old bridge and talk about the plans for next year. '
  + 'in the evening there is a small dinner with the whole team, and everybody is welcome to bring a friend.';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v) => `${v.toFixed(1)} ms`;
const mib = (kb) => `${(kb / 1024).toFixed(0)} MiB`;
const sleep = (t) => new Promise((r) => setTimeout(r, t));

function residentKB(pid) {
  const line = readFileSync(`/proc/${pid}/status`, 'utf8').split('\n').find((l) => l.startsWith('VmRSS:'));
  return Number(line.split(/\s+/)[1]);
}

// Records `seconds` from the fake microphone as the page's recorder does.
const RECORD = async (seconds) => {
  const stream = await navigator.mediaDevices.getUserMedia({
    audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: true, channelCount: 1, sampleRate: 16000 },
  });
  const recorder = new MediaRecorder(stream, { mimeType: 'audio/webm;codecs=opus', audioBitsPerSecond: 128000 });
  const chunks = [];
  recorder.ondataavailable = (e) => { if (e.data.size > 0) chunks.push(e.data); };
  const stopped = new Promise((r) => { recorder.onstop = r; });
  recorder.start(1000);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  recorder.stop();
  await stopped;
  stream.getTracks().forEach((t) => t.stop());
  window.__benchRecording = new Uint8Array(await new Blob(chunks).arrayBuffer());
  return window.__benchRecording.length;
};

// The bridge's call from the recording's bytes; `asList` gives it a list of
// byte values whatever the program's page would do.
const CALL = async ([runs, asList]) => {
  const bytes = window.__benchRecording;
  const b = window.__DORVALINT_BRIDGE__;
  const binary = typeof (b.takeParcels ?? b.takeParcel) === 'function';
  const times = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    let audioData = bytes;
    if (asList || !binary) {
      audioData = new Array(bytes.length);
      for (let j = 0; j < bytes.length; j++) audioData[j] = bytes[j];
    }
    await window.__DORVALINT_BRIDGE__.invoke('store_recording_audio_data', { audioData });
    times.push(performance.now() - started);
  }
  return times;
};

// The same call with one byte: what any call costs.
const SMALL_CALL = async () => {
  const started = performance.now();
  await window.__DORVALINT_BRIDGE__.invoke('store_recording_audio_data', { audioData: [1] });
  return [performance.now() - started];
};

const DICTATION = async () => {
  let audioData = window.__benchRecording;
  const b = window.__DORVALINT_BRIDGE__;
  if (typeof (b.takeParcels ?? b.takeParcel) !== 'function') {
    audioData = new Array(audioData.length);
    for (let j = 0; j < audioData.length; j++) audioData[j] = window.__benchRecording[j];
  }
  const text = await window.__DORVALINT_BRIDGE__.invoke('transcribe_audio_persistent',
    { audioData, modelName: 'base', language: 'en' });
  await window.__DORVALINT_BRIDGE__.invoke('store_recording_audio_data', { audioData });
  return text;
};

const runs = [];
try {
  for (const binary of binaries) {
    const x = await startXvfb({ width: 1280, height: 800 });
    const home = makeHome();
    const run = { binary, x, home };
    runs.push(run);
    run.setup = await startDictationSetup(x, home, { binary });
  }
  await sleep(2000);
  for (const run of runs) run.idleKB = residentKB(run.setup.app.proc.pid);

  // The recording, made once in the first program's page and handed to the others.
  const first = runs[0].setup;
  // The fake microphone reads its file anew for each stream: the paragraph is what the next one hears.
  const spoken = spokenWav(`${first.microphone}.next.wav`, `${PARAGRAPH} ${PARAGRAPH}`, { silenceBefore: 0.3, silenceAfter: 1 });
  renameSync(spoken.file, first.microphone);
  // The page's open streams go, so the next one is opened anew.
  await first.page.evaluate(() => navigator.mediaDevices.dispatchEvent(new Event('devicechange')));
  await sleep(1500);
  const size = await first.page.evaluate(RECORD, RECORDING_S);
  const recording = await first.page.evaluate(() => {
    let binary = '';
    const bytes = window.__benchRecording;
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary);
  });
  for (const run of runs.slice(1)) {
    await run.setup.page.evaluate((text) => {
      window.__benchRecording = Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    }, recording);
  }
  console.log(`Recording: ${RECORDING_S} s, ${(size / 1024).toFixed(0)} KB`);

  // One call at a time, in turn, so that every program sees the same load.
  for (const run of runs) {
    run.bridge = [];
    run.asList = [];
    run.small = [];
  }
  for (let i = 0; i < BRIDGE_RUNS; i++) {
    for (const run of runs) {
      run.bridge.push(...await run.setup.page.evaluate(CALL, [1, false]));
      run.asList.push(...await run.setup.page.evaluate(CALL, [1, true]));
      run.small.push(...await run.setup.page.evaluate(SMALL_CALL));
    }
  }
  await sleep(2000);
  for (const run of runs) run.bridgedKB = residentKB(run.setup.app.proc.pid);

  for (let i = 0; i < DICTATIONS; i++) {
    for (const run of runs) {
      const answer = await run.setup.page.evaluate(DICTATION);
      if (i === 0) run.heard = String(answer);
    }
  }
  await sleep(2000);
  for (const run of runs) {
    run.afterKB = residentKB(run.setup.app.proc.pid);
    const clear = await invoke(run.setup.page, 'clear_stored_audio_data');
    if (!clear.ok) throw new Error(clear.error);
  }

  for (const run of runs) {
    console.log(`\n${run.binary}:`);
    console.log(`  bridge, the page's call of store_recording_audio_data from the bytes to the answer, median of `
      + `${BRIDGE_RUNS}: ${ms(median(run.bridge))} (min ${ms(Math.min(...run.bridge))}, `
      + `max ${ms(Math.max(...run.bridge))}); target <= 60 ms`);
    console.log(`  the same call with a list of byte values made from the bytes: ${ms(median(run.asList))}; `
      + `with a list of one byte: ${ms(median(run.small))}`);
    console.log(`  main process resident memory: ${mib(run.idleKB)} at rest, ${mib(run.bridgedKB)} after the `
      + `${2 * BRIDGE_RUNS} calls above, ${mib(run.afterKB)} after ${DICTATIONS} dictations of ${RECORDING_S} s `
      + '(each transcribed and stored); target <= 260 MiB');
    console.log(`  first transcription: ${run.heard.slice(0, 120)}`);
  }
  if (runs.length === 2) {
    const ratio = median(runs[0].bridge.map((t, i) => t / runs[1].bridge[i]));
    console.log(`\nBridge time, first / second program (median of the ${BRIDGE_RUNS} paired calls): ${ratio.toFixed(2)}`);
  }
  console.log(`Load average while measuring: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`);
} finally {
  for (const run of runs) {
    await run.setup?.app.stop();
    run.setup?.editor.stop();
    run.home.remove();
    await run.x.stop();
  }
}
