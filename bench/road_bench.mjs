// Run by hand: node bench/road_bench.mjs [--runs N] [--trace] [--main-window-hidden] [path/to/dorvalint]
// The whole road of a 5 s utterance in the real program under Xvfb, from the
// release of the keys to the text in another X client's window, median of 5
// dictations (or N), split by the page's marks and the program's own log lines
// into: the key's release reaching the back end (mostly starting xdotool, not
// the program), the event reaching the page, recorder stop, the page's
// preparation, the request reaching the back end, transcription, text
// pipeline and paste. Each recording also goes straight to the speech engine
// right after its dictation, so the program's own share is a difference and a
// ratio. Other work on the machine shows in both; the load is printed. Last,
// the bridge's carriage of a 30 s recording, handed over as the page does.
// With --trace each dictation's program lines and page marks are printed with
// their time after the release, to see where a part's time goes (the page's
// console lines come through the debugging connection, late). With
// --main-window-hidden the main window is put away first, as a user who keeps
// it in the tray has it.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join, resolve } from 'node:path';

const TRACE = process.argv.includes('--trace');
const HIDDEN = process.argv.includes('--main-window-hidden');
const binaryArg = process.argv.slice(2).find((a, i, all) => !a.startsWith('--') && all[i - 1] !== '--runs');
if (binaryArg) process.env.DORVALINT_BINARY = resolve(binaryArg);
const ROOT = resolve(new URL('..', import.meta.url).pathname);
const { startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { makeHome, invoke } = await import('../tests/e2e/lib/app.mjs');
const { dictate, startDictationSetup } = await import('../tests/e2e/lib/dictation.mjs');

const SENTENCE = 'we will meet at the office tomorrow morning and then drive to the station together';
const runsAt = process.argv.indexOf('--runs');
const RUNS = runsAt > 0 ? Number(process.argv[runsAt + 1]) : 5;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v) => `${v.toFixed(1)} ms`;

// Keeps every recording the page makes, for the engine's own run.
const CAPTURE = () => {
  window.__benchRecordings = [];
  const start = MediaRecorder.prototype.start;
  MediaRecorder.prototype.start = function (...args) {
    const chunks = [];
    this.addEventListener('dataavailable', (e) => chunks.push(e.data));
    this.addEventListener('stop', () => window.__benchRecordings.push(new Blob(chunks, { type: this.mimeType })));
    return start.apply(this, args);
  };
};

const x = await startXvfb({ width: 1920, height: 1080 });
const home = makeHome();
let setup;
try {
  setup = await startDictationSetup(x, home);
  const { page } = setup;
  await page.evaluate(CAPTURE);
  if (HIDDEN) await invoke(page, 'hide_main_window');
  // The program's output lines as they arrive, with their time.
  const timeline = [];
  let rest = '';
  setup.app.proc.stdout.on('data', (chunk) => {
    const parts = (rest + chunk.toString()).split('\n');
    rest = parts.pop();
    for (const line of parts) timeline.push({ at: Date.now(), source: 'app ', line });
  });
  // Which command carries a recording's bytes and does nothing else with them.
  const carrier = (await invoke(page, 'store_recording_audio_data', { audioData: [1] })).ok ? 'store_recording_audio_data' : 'is_recording';

  const rows = [];
  for (let run = 0; run < RUNS; run++) {
    const result = await dictate(setup, x, SENTENCE);
    if (!result.text.trim()) throw new Error(`run ${run + 1}: nothing arrived in the window`);
    const page_ = await page.evaluate(async (command) => {
      // The marks' clock drifts from the wall clock the rest is measured by.
      const drift = Date.now() - (performance.timeOrigin + performance.now());
      const at = {};
      for (const m of performance.getEntriesByType('mark')) {
        if (m.name.startsWith('dorvalint:')) at[m.name.slice(10)] = performance.timeOrigin + m.startTime + drift;
      }
      const recording = window.__benchRecordings.at(-1);
      const bytes = new Uint8Array(await recording.arrayBuffer());
      // As the page hands them over: the bytes themselves to a wrapper that carries binary, else a list.
      const audioData = typeof window.__DORVALINT_BRIDGE__.takeParcel === 'function' ? bytes : Array.from(bytes);
      const started = performance.now();
      await window.__DORVALINT_BRIDGE__.invoke(command, { audioData }).catch(() => {});
      const bridgeMs = performance.now() - started;
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return { at, bridgeMs, size: bytes.length, base64: btoa(binary) };
    }, carrier);
    const file = join(home.home, `recording-${run}.webm`);
    writeFileSync(file, Buffer.from(page_.base64, 'base64'));
    // Right after the dictation, so both see the machine alike.
    // It answers READY once its model is loaded, then one JSON line per file;
    // the second answer is taken, warm as the program's worker is.
    const engineLines = execFileSync(join(ROOT, 'resources/python/bin/python3'),
      [join(ROOT, 'bench/speech/engine_direct.py'), 'base'], { cwd: join(ROOT, 'resources'), input: `${file}\n${file}\n` }).toString().trim().split('\n');
    const engine = JSON.parse(engineLines.at(-1));
    const { at } = page_;
    // When the program wrote a line (as it reached us) during this dictation.
    const lineAt = (text) => timeline.find((e) => e.at >= result.releasedAt && e.line.includes(text))?.at ?? NaN;
    const backEndReleased = lineAt('state: Released');
    const requestArrived = lineAt('TRANSCRIPTION REQUEST');
    rows.push({
      total: result.arrivedMs,
      fromBackEnd: result.releasedAt + result.arrivedMs - backEndReleased,
      toBackEnd: backEndReleased - result.releasedAt,
      toPage: at['stop-event'] - backEndReleased,
      recorderStop: at['recorder-stopped'] - at['stop-event'],
      preparation: at['transcription-sent'] - at['recorder-stopped'],
      bridge: page_.bridgeMs,
      requestToBackEnd: requestArrived - at['transcription-sent'],
      transcription: at['transcription-answered'] - at['transcription-sent'] - page_.bridgeMs,
      textPipeline: at['paste-sent'] - at['transcription-answered'],
      paste: result.releasedAt + result.arrivedMs - at['paste-sent'],
      sizeKB: page_.size / 1024,
      engine: engine.seconds * 1000,
    });
    console.log(`run ${run + 1}: ${result.arrivedMs} ms, "${result.text}"`);
    if (TRACE) {
      const arrived = result.releasedAt + result.arrivedMs;
      console.log(`  released at ${result.releasedAt} (ms since the epoch)`);
      const marks = Object.entries(at).map(([name, t]) => ({ at: t, source: 'mark', line: name }));
      const seen = [...timeline, ...marks].filter((e) => e.at >= result.releasedAt - 5 && e.at <= arrived + 50)
        .sort((a, b) => a.at - b.at);
      for (const e of seen) console.log(`  ${String(Math.round(e.at - result.releasedAt)).padStart(6)} ms ${e.source} ${e.line.slice(0, 110)}`);
    }
    timeline.length = 0;
  }

  const bridge30 = await page.evaluate(async ([command, runs]) => {
    const bytes = Uint8Array.from({ length: 30 * 16000 }, (_, i) => (i * 7919) & 255);
    const audioData = typeof window.__DORVALINT_BRIDGE__.takeParcel === 'function' ? bytes : Array.from(bytes);
    const times = [];
    for (let i = 0; i < runs; i++) {
      const started = performance.now();
      await window.__DORVALINT_BRIDGE__.invoke(command, { audioData }).catch(() => {});
      times.push(performance.now() - started);
    }
    return times;
  }, [carrier, RUNS]);

  const m = (key) => median(rows.map((r) => r[key]));
  const total = m('total');
  const engineMedian = m('engine');
  const own = median(rows.map((r) => r.total - r.engine));
  const ownFromBackEnd = median(rows.map((r) => r.fromBackEnd - r.engine));
  console.log(`\nRelease to text in the window, median of ${RUNS} (${m('sizeKB').toFixed(0)} KB recordings):`);
  console.log(`  total              ${ms(total)}`);
  console.log(`  key up to back end ${ms(m('toBackEnd'))}   (xdotool's start, the X server)`);
  console.log(`  back end to page   ${ms(m('toPage'))}`);
  console.log(`  recorder stop      ${ms(m('recorderStop'))}`);
  console.log(`  page preparation   ${ms(m('preparation'))}`);
  console.log(`  bridge transfer    ${ms(m('bridge'))}   (${carrier} with the same bytes, afterwards)`);
  console.log(`  request to back end ${ms(m('requestToBackEnd'))}   (on the road, part of the transcription below)`);
  console.log(`  transcription      ${ms(m('transcription'))}`);
  console.log(`  text pipeline      ${ms(m('textPipeline'))}`);
  console.log(`  paste              ${ms(m('paste'))}`);
  console.log(`Engine alone on the same recordings: ${ms(engineMedian)}`);
  console.log(`Program's own share (median of the per-dictation differences): ${ms(own)} `
    + `(${(total / engineMedian).toFixed(2)} x the engine's time); target < 150 ms`);
  console.log(`  the same from the back end's receipt of the release: ${ms(ownFromBackEnd)}`);
  console.log(`Load average while measuring: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`);
  console.log(`Bridge, 30 s recording (${30 * 16000} bytes, handed over as the page does): ${ms(median(bridge30))}; target < 150 ms`);
} finally {
  await setup?.app.stop();
  setup?.editor.stop();
  home.remove();
  await x.stop();
}
