// A recording sent from the page through the bridge reaches the bundled speech
// runtime beside the program and comes back as the worker's result line.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, startApp, invoke } from './lib/app.mjs';
import { spokenRecording } from './lib/spoken.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

test('transcribe_audio_persistent from the page returns the spoken words', async () => {
  const home = makeHome();
  const app = await startApp({ display: x.display, home });
  try {
    await app.waitForLine('✅ System tray initialized');
    await app.connect();
    const page = await app.page('/index.html');
    const audio = spokenRecording('please send the report before noon');
    const reply = await invoke(page, 'transcribe_audio_persistent', { audioData: audio, modelName: 'base', language: 'en' });
    assert.equal(reply.ok, true, reply.error);
    const result = JSON.parse(reply.value);
    assert.equal(result.language, 'en');
    const words = result.text
      .toLowerCase()
      .replace(/[^a-z ]/g, '')
      .split(/\s+/)
      .filter(Boolean);
    const expected = ['please', 'send', 'the', 'report', 'before', 'noon'];
    const hits = expected.filter((w) => words.includes(w)).length;
    assert.ok(hits >= 5, `heard "${result.text}"`);
    assert.ok(Array.isArray(result.segments) && result.segments.length > 0);

    // A missing recording is refused before the worker is touched.
    const refused = await invoke(page, 'transcribe_audio_persistent', { modelName: 'base' });
    assert.equal(refused.ok, false);
    assert.match(refused.error, /audioData/);
  } finally {
    await app.stop();
    home.remove();
  }
});
