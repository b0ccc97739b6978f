// Run by hand: node bench/bridge_bench.mjs [path/to/dorvalint [path/to/other/dorvalint]]
// A 30 s recording through the page bridge of the real program under Xvfb;
// given two programs (an older build, say), both run side by side and the
// bridge's calls alternate between them, so both see the machine alike.
// The recording is made once by the page's engine from its fake microphone
// (WebM with Opus at the page's bit rate, spoken words), then:
// - its bytes as the list of byte values the commands take, made the old way
//   (Array.from) and the page's way (one preallocated loop), in the same run;
// - the bridge: the page's call of "store_recording_audio_data" with that list
//   until its answer (the command itself only keeps the bytes, so this is the
//   way there and the short way back);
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

// The bridge's call with the recording's list; with `asText` the list goes
// as the base64 the wrapper would make of it, so the wrapper's own share shows.
const CALL = async ([runs, asText]) => {
  const bytes = window.__benchRecording;
  let text;
  if (asText) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    text = btoa(binary);
  }
  const times = [];
  for (let i = 0; i < runs; i++) {
    const audioData = new Array(bytes.length);
    for (let j = 0; j < bytes.length; j++) audioData[j] = bytes[j];
    const started = performance.now();
    await window.__DORVALINT_BRIDGE__.invoke('store_recording_audio_data', { audioData: asText ? { base64: text } : audioData });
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
  const bytes = window.__benchRecording;
  const audioData = new Array(bytes.length);
  for (let j = 0; j < bytes.length; j++) audioData[j] = bytes[j];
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

  const making = await first.page.evaluate((count) => {
    const bytes = window.__benchRecording;
    const fromTimes = [];
    const loopTimes = [];
    for (let i = 0; i < count; i++) {
      let started = performance.now();
      Array.from(bytes);
      fromTimes.push(performance.now() - started);
      started = performance.now();
      const list = new Array(bytes.length);
      for (let j = 0; j < bytes.length; j++) list[j] = bytes[j];
      loopTimes.push(performance.now() - started);
    }
    return { fromTimes, loopTimes };
  }, BRIDGE_RUNS);
  const from = median(making.fromTimes);
  const loop = median(making.loopTimes);
  console.log(`Byte list from the recording, median of ${BRIDGE_RUNS}: Array.from ${ms(from)}, `
    + `preallocated loop ${ms(loop)} (${(from / loop).toFixed(2)} x)`);

  // One call at a time, in turn, so that every program sees the same load.
  for (const run of runs) {
    run.bridge = [];
    run.asText = [];
    run.small = [];
  }
  for (let i = 0; i < BRIDGE_RUNS; i++) {
    for (const run of runs) {
      run.bridge.push(...await run.setup.page.evaluate(CALL, [1, false]));
      run.asText.push(...await run.setup.page.evaluate(CALL, [1, true]));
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
    console.log(`  bridge, page call to answer of store_recording_audio_data, median of ${BRIDGE_RUNS}: `
      + `${ms(median(run.bridge))} (min ${ms(Math.min(...run.bridge))}, max ${ms(Math.max(...run.bridge))}); `
      + 'target <= 60 ms');
    console.log(`  the same call with the list already as base64 text: ${ms(median(run.asText))}; `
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
