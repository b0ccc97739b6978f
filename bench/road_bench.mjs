// Run by hand: node bench/road_bench.mjs [path/to/dorvalint]
// The whole road of a 5 s utterance in the real program under Xvfb, from the
// release of the keys to the text in another X client's window, median of 5
// dictations, split by the page's marks into: the release reaching the page,
// recorder stop, the page's preparation, bridge transfer, transcription, text
// pipeline and paste. Each recording also goes straight to the speech engine
// right after its dictation, so the program's own share is a difference and a
// ratio. Other work on the machine shows in both; the load is printed. Last,
// the bridge's carriage of a 30 s recording (a JSON array of byte values).
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join, resolve } from 'node:path';

if (process.argv[2]) process.env.DORVALINT_BINARY = resolve(process.argv[2]);
const ROOT = resolve(new URL('..', import.meta.url).pathname);
const { startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { makeHome, invoke } = await import('../tests/e2e/lib/app.mjs');
const { dictate, startDictationSetup } = await import('../tests/e2e/lib/dictation.mjs');

const SENTENCE = 'we will meet at the office tomorrow morning and then drive to the station together';
const RUNS = 5;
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
  // Which command carries a recording's bytes and does nothing else with them.
  const carrier = (await invoke(page, 'store_recording_audio_data', { audioData: [1] })).ok ? 'store_recording_audio_data' : 'is_recording';

  const rows = [];
  for (let run = 0; run < RUNS; run++) {
    const result = await dictate(setup, x, SENTENCE);
    if (!result.text.trim()) throw new Error(`run ${run + 1}: nothing arrived in the window`);
    const page_ = await page.evaluate(async (command) => {
      const at = {};
      for (const m of performance.getEntriesByType('mark')) {
        if (m.name.startsWith('dorvalint:')) at[m.name.slice(10)] = performance.timeOrigin + m.startTime;
      }
      const recording = window.__benchRecordings.at(-1);
      const bytes = new Uint8Array(await recording.arrayBuffer());
      const audioData = Array.from(bytes);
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
    // It answers READY once its model is loaded, then one JSON line per file.
    const engineLines = execFileSync(join(ROOT, 'resources/python/bin/python3'),
      [join(ROOT, 'bench/speech/engine_direct.py'), 'base'], { cwd: join(ROOT, 'resources'), input: `${file}\n` }).toString().trim().split('\n');
    const engine = JSON.parse(engineLines.at(-1));
    const { at } = page_;
    rows.push({
      total: result.arrivedMs,
      toPage: at['stop-event'] - result.releasedAt,
      recorderStop: at['recorder-stopped'] - at['stop-event'],
      preparation: at['transcription-sent'] - at['recorder-stopped'],
      bridge: page_.bridgeMs,
      transcription: at['transcription-answered'] - at['transcription-sent'] - page_.bridgeMs,
      textPipeline: at['paste-sent'] - at['transcription-answered'],
      paste: result.releasedAt + result.arrivedMs - at['paste-sent'],
      sizeKB: page_.size / 1024,
      engine: engine.seconds * 1000,
    });
    console.log(`run ${run + 1}: ${result.arrivedMs} ms, "${result.text}"`);
  }

  const bridge30 = await page.evaluate(async ([command, runs]) => {
    const audioData = Array.from({ length: 30 * 16000 }, (_, i) => (i * 7919) & 255);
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
  console.log(`\nRelease to text in the window, median of ${RUNS} (${m('sizeKB').toFixed(0)} KB recordings):`);
  console.log(`  total              ${ms(total)}`);
  console.log(`  release to page    ${ms(m('toPage'))}`);
  console.log(`  recorder stop      ${ms(m('recorderStop'))}`);
  console.log(`  page preparation   ${ms(m('preparation'))}`);
  console.log(`  bridge transfer    ${ms(m('bridge'))}   (${carrier} with the same bytes)`);
  console.log(`  transcription      ${ms(m('transcription'))}`);
  console.log(`  text pipeline      ${ms(m('textPipeline'))}`);
  console.log(`  paste              ${ms(m('paste'))}`);
  console.log(`Engine alone on the same recordings: ${ms(engineMedian)}`);
  console.log(`Program's own share (median of the per-dictation differences): ${ms(own)} `
    + `(${(total / engineMedian).toFixed(2)} x the engine's time); target < 150 ms`);
  console.log(`Load average while measuring: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`);
  console.log(`Bridge, 30 s recording (${30 * 16000} bytes as a JSON array): ${ms(median(bridge30))}; target < 150 ms`);
} finally {
  await setup?.app.stop();
  setup?.editor.stop();
  home.remove();
  await x.stop();
}
