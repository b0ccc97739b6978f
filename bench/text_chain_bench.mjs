// Run by hand: node bench/text_chain_bench.mjs [path/to/dorvalint]
// The text chain of a 200-word transcript inside the real program under Xvfb:
// the page's services over its own web storage and audio decoding, with about
// 240,000 characters of trained corrections and trained triggers stored, and a
// new spoken recording (flite on the fake microphone, recorded by the page's
// recorder as WebM/Opus) of 5 s and of 30 s for each transcript. Prints the
// medians of the whole chain, of the decoding within it (the voice matching's
// share) and of the rest (the text steps, the fingerprints' arithmetic and the
// storage writes).
// The same chain in Node, over memory storage:
// npx vitest bench --run --config web/vite.config.ts text-pipeline
import { renameSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { join, resolve } from 'node:path';
import { build } from 'vite';

if (process.argv[2]) process.env.DORVALINT_BINARY = resolve(process.argv[2]);
const ROOT = resolve(new URL('..', import.meta.url).pathname);
const { startXvfb } = await import('../tests/e2e/lib/xserver.mjs');
const { makeHome, startApp, pageSetUp } = await import('../tests/e2e/lib/app.mjs');
const { microphoneFlags } = await import('../tests/e2e/lib/dictation.mjs');
const { spokenWav } = await import('../tests/e2e/lib/spoken-wav.mjs');

const RUNS = 40;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v) => `${v.toFixed(2)} ms`;

// Short words to train with, and sentences long enough to fill 5 s and 30 s.
const TRAINING = ['hello there', 'good morning', 'thank you very much'];
const FIVE = 'we will meet at the office tomorrow morning and then drive';
const THIRTY = `${FIVE} to the station together. `.repeat(6);

// The bench's page module, bundled for the page's engine.
async function benchBundle() {
  const output = await build({
    configFile: false, logLevel: 'warn', root: join(ROOT, 'web'),
    oxc: { jsx: { runtime: 'automatic' } },
    define: { 'process.env.NODE_ENV': '"production"' },
    build: {
      write: false, minify: false, target: 'chrome102',
      lib: { entry: join(ROOT, 'web/bench/page-chain.ts'), formats: ['iife'], name: 'textChainBench', fileName: 'page-chain' },
    },
  });
  const chunk = [output].flat()[0].output.find((item) => item.type === 'chunk');
  return chunk.code;
}

const code = await benchBundle();
const x = await startXvfb();
const home = makeHome();
const microphone = join(home.home, 'microphone.wav');
spokenWav(microphone, 'ready', { silenceBefore: 0.2, silenceAfter: 1 });
const app = await startApp({ display: x.display, home, env: { QTWEBENGINE_CHROMIUM_FLAGS: microphoneFlags(microphone) } });
try {
  await app.connect();
  const page = await app.page('/index.html');
  await pageSetUp(page);
  await page.addScriptTag({ content: code });

  // The fake microphone plays the file anew for each stream the page opens.
  const record = async (name, sentence, seconds) => {
    const next = `${microphone}.next.wav`;
    spokenWav(next, sentence, { silenceBefore: 0.2, silenceAfter: seconds });
    renameSync(next, microphone);
    const size = await page.evaluate(([n, t]) => window.__textChainBench.record(n, t), [name, seconds * 1000]);
    console.log(`recorded ${name}: ${seconds} s, ${(size / 1024).toFixed(1)} KB`);
  };
  for (const [i, words] of TRAINING.entries()) await record(`training${i}`, words, 1.2);
  await record('five', FIVE, 5);
  await record('thirty', THIRTY, 30);

  const seeded = await page.evaluate((names) => window.__textChainBench.seed(names), TRAINING.map((_, i) => `training${i}`));
  console.log(`stored: ${seeded.correctionsCharacters} characters of corrections, ${seeded.triggersCharacters} of triggers`);

  for (const [name, seconds] of [['five', 5], ['thirty', 30]]) {
    const r = await page.evaluate(([n, runs]) => window.__textChainBench.measure(n, runs), [name, RUNS]);
    const rest = r.totals.map((t, i) => t - r.decodingMs[i]);
    console.log(`\n200-word transcript with a new ${seconds} s recording, median of ${RUNS}:`);
    console.log(`  whole chain          ${ms(median(r.totals))}`);
    console.log(`  voice matching       ${ms(median(r.decodingMs))}   (${median(r.decodes)} decoding(s) of the recording)`);
    console.log(`  the rest             ${ms(median(rest))}   (text steps, fingerprint arithmetic, storage; median of the per-run differences)`);
    console.log(`  corrections matched per transcript: ${r.usesPerTranscript}; corrections record now ${r.correctionsCharacters} characters`);
    console.log(`  result: "${r.sample.replace(/\n/g, ' ')}..."`);
  }
  console.log(`\nLoad average while measuring: ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores`);
} finally {
  await app.stop();
  home.remove();
  await x.stop();
}
