// The tests reach each program through its own web engine's debugging
// connection. A program that could not listen on the port it was given
// (another program took the port first) is never driven through the other one.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, startApp } from './lib/app.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

test('a program whose debugging port another program holds is not reached through that program', async () => {
  const homes = [makeHome(), makeHome()];
  const first = await startApp({ display: x.display, home: homes[0] });
  let second;
  try {
    await first.waitForLine('✅ System tray initialized');
    await first.connect();
    const firstPage = await first.page('/index.html');
    await firstPage.evaluate(() => localStorage.setItem('program', 'first'));

    // As when the port picked for the second was taken by the first before the second could bind it.
    second = await startApp({ display: x.display, home: homes[1], env: { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${first.port}` } });
    second.port = first.port;
    await second.waitForLine('✅ System tray initialized');
    const reached = await second.connect().then(
      async () => `the page of the ${(await (await second.page('/index.html')).evaluate(() => localStorage.getItem('program'))) || 'second'} program`,
      (error) => error.message,
    );
    assert.match(reached, /could not listen on its debugging port/);
    assert.equal(second.proc.exitCode, null, 'the second program runs on without a debugging connection');
    assert.equal(await firstPage.evaluate(() => localStorage.getItem('program')), 'first');
  } finally {
    await second?.stop();
    await first.stop();
    for (const home of homes) home.remove();
  }
});
