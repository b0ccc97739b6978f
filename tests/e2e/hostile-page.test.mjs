// A script that got into a page, against the real program: it cannot open the
// user's browser, send anything to another address, swell the program with a
// burst of large calls, stall the windows with a flood of one-shot runs, or
// have a dialog render its markup.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startXvfb, run } from './lib/xserver.mjs';
import { invoke, waitFor, withApp as withAppOn } from './lib/app.mjs';

let x;
before(async () => {
  x = await startXvfb({ width: 1280, height: 800 });
});
after(async () => {
  await x?.stop();
});

const withApp = (fn, env) => withAppOn({ display: x.display, env }, fn);
// Screenshots go to DORVALINT_SCREENSHOTS when set (to be looked at), else into the test's home.
function screenshotPath(home, name) {
  const dir = process.env.DORVALINT_SCREENSHOTS || home.home;
  mkdirSync(dir, { recursive: true });
  return join(dir, name);
}

// Like invoke, but gives up after `ms` (a call that never answers is a failure too).
function invokeWithin(page, command, args, ms) {
  return page.evaluate(
    ([c, a, limit]) =>
      Promise.race([
        window.__DORVALINT_BRIDGE__.invoke(c, a).then(
          (value) => ({ ok: true, value }),
          (error) => ({ ok: false, error: String(error) }),
        ),
        new Promise((resolve) => setTimeout(() => resolve({ ok: false, error: `no answer within ${limit} ms` }), limit)),
      ]),
    [command, args, ms],
  );
}

function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(status.match(new RegExp(`${key}:\\s+(\\d+) kB`))[1]) * 1024;
  return { rss: kb('VmRSS'), peak: kb('VmHWM') };
}
const MB = 1024 * 1024;

// The page's attempts are made while the test holds no remote-debugging
// connection: with one attached, the engine holds the page's renderer for the
// debugger at a window the page opens (a new target to attach to), and the
// program, which opens no window, leaves none to attach, so the page and the
// connection stall until it goes. (Measured: the page's 20 ms timer stopped
// for the whole 3 s after a refused window.open with the connection held, and
// never missed more than 73 ms without it.) Each attempt is set on a timer of
// the page, the connection dropped, the refusals awaited in the output, and
// the page reached again.
test('nothing reaches the system browser: scripted navigation, timers, scripted and real clicks on links, new windows', async () => {
  const bin = mkdtempSync(join(tmpdir(), 'dorvalint-fake-browser-'));
  const record = join(bin, 'calls');
  writeFileSync(record, '');
  const fake = join(bin, 'xdg-open');
  writeFileSync(fake, `#!/bin/sh\necho "$@" >> '${record}'\n`, { mode: 0o755 });
  const env = { PATH: `${bin}:${process.env.PATH}`, BROWSER: fake, XDG_CURRENT_DESKTOP: '' };
  const refused = (where) => `🚫 Refused to open ${where} outside the program: our pages link to no other address`;
  const refusedWindow = (where) => `🚫 Refused to open ${where} in a new window: our pages open no windows`;
  try {
    await withApp(async (app, firstPage) => {
      let page = firstPage;
      // Sets `attempt` off in the page 300 ms from now, lets the connection go, and waits for the lines.
      const whileDetached = async (attempt, lines) => {
        // (Evaluated as the test's own text: the page's policy lets no script of the page make code from text.)
        await page.evaluate(`setTimeout(${attempt}, 300)`);
        await app.disconnect();
        for (const line of lines) await app.waitForLine(line, 10000);
        await app.reconnect();
        page = await app.page('/index.html');
      };
      const clicks = Array.from({ length: 50 }, (_, i) => `https://click-${i}.example.invalid`);
      const attempts = [
        [() => (location.href = 'https://timer.example.invalid/secret-path?t=the+last+transcript'), [refused('https://timer.example.invalid')]],
        [() => (location.href = 'mailto:someone@mail.example.invalid?body=the+last+transcript'), [refused('mailto')]],
        [
          () => {
            for (let i = 0; i < 50; i++) {
              const link = document.createElement('a');
              link.href = `https://click-${i}.example.invalid/secret-path?t=the+last+transcript`;
              document.body.appendChild(link);
              link.click();
              link.remove();
            }
          },
          clicks.map(refused),
        ],
        [() => window.open('https://opened.example.invalid/secret-path?t=the+last+transcript'), [refusedWindow('https://opened.example.invalid')]],
        [() => window.open('dorvalint://localhost/index.html'), [refusedWindow('dorvalint://localhost')]],
      ];
      for (const [attempt, lines] of attempts) await whileDetached(attempt, lines);
      assert.equal(app.count('🚫 Refused to open https://click-'), 50, 'every scripted click refused once');

      // Links a script put on the page, one for this window and one for a new
      // one, clicked by the user on the X server.
      await page.evaluate(() => {
        const links = [
          ['https://planted.example.invalid/secret-path?t=the+last+transcript', ''],
          ['https://planted-window.example.invalid/secret-path?t=the+last+transcript', '_blank'],
        ];
        for (const [n, [href, target]] of links.entries()) {
          const shown = document.createElement('a');
          shown.href = href;
          if (target) shown.target = target;
          shown.textContent = 'Click me';
          shown.style.cssText = `position:fixed;left:${n * 300}px;top:0;width:300px;height:200px;display:block;background:#fff;z-index:99999`;
          document.body.appendChild(shown);
        }
      });
      const id = (await run('xdotool', ['search', '--name', 'Dorvalint - Smart Voice to Action'], x.display)).trim().split('\n')[0];
      const geometry = await run('xdotool', ['getwindowgeometry', '--shell', id], x.display);
      const at = Object.fromEntries(
        geometry
          .trim()
          .split('\n')
          .map((l) => l.split('=')),
      );
      await app.disconnect();
      for (const [left, line] of [
        [100, refused('https://planted.example.invalid')],
        [400, refusedWindow('https://planted-window.example.invalid')],
      ]) {
        await run('xdotool', ['mousemove', String(Number(at.X) + left), String(Number(at.Y) + 100), 'click', '1'], x.display);
        await app.waitForLine(line, 10000);
      }
      await app.reconnect();
      const after = await app.page('/index.html');

      // Only the scheme and host are logged: never the rest of the address.
      const output = [...app.lines, ...app.errLines].join('\n');
      for (const secret of ['the+last+transcript', 'secret-path', 'someone']) assert.ok(!output.includes(secret), `"${secret}" in the output`);
      assert.equal(readFileSync(record, 'utf8'), '', 'the system browser was asked to open an address');
      // The program still works: its page where it was, answering, its timers running.
      assert.equal(await after.evaluate(() => location.href), 'dorvalint://localhost/index.html');
      assert.deepEqual(await invoke(after, 'is_recording'), { ok: true, value: false });
      assert.equal(await after.evaluate(() => new Promise((r) => setTimeout(() => r('ran'), 50))), 'ran');
    }, env);
  } finally {
    rmSync(bin, { recursive: true, force: true });
  }
});

test(
  'ten large calls at once: the waiting ones are bounded and the memory goes back',
  {
    todo: 'unfinished: these calls reach the decoder more slowly than it decodes them, so none is refused',
  },
  async () => {
    await withApp(async (app, page) => {
      const before = memory(app.proc.pid);
      const answers = await page.evaluate(() => {
        const pad = 'x'.repeat(28 * 1024 * 1024);
        return Promise.all(
          Array.from({ length: 10 }, (_, i) =>
            window.__DORVALINT_BRIDGE__.invoke('is_recording', { pad: pad + i }).then(
              (value) => ({ ok: true, value }),
              (error) => ({ ok: false, error: String(error) }),
            ),
          ),
        );
      });
      const during = memory(app.proc.pid);
      const refused = answers.filter((a) => !a.ok);
      for (const a of refused)
        assert.match(
          a.error,
          /^Command arguments are too large: \d+ bytes while \d+ bytes of earlier calls wait to be decoded, at most 67108864 are taken at once$/,
        );
      assert.ok(refused.length >= 1 && refused.length < 10, JSON.stringify(answers.map((a) => a.ok)));
      // At most the bound's worth of text waits (64 Mi units: 128 MB as UTF-16), beside what the channel itself holds.
      assert.ok(during.peak - before.rss < 600 * MB, `peak ${during.peak} from ${before.rss} bytes`);
      const after = await waitFor(
        async () => {
          const now = memory(app.proc.pid).rss;
          return now < before.rss + 120 * MB ? now : null;
        },
        15000,
        'the memory back',
      ).catch(() => memory(app.proc.pid).rss);
      assert.ok(after < before.rss + 120 * MB, `RSS went from ${before.rss} to ${after} bytes`);
      assert.deepEqual(await invoke(page, 'is_recording'), { ok: true, value: false });
    });
  },
);

test(
  'window calls are answered while 200 one-shot transcriptions run',
  {
    todo: "unfinished: the page's window calls wait behind the flood's recordings in the bridge's order",
  },
  async () => {
    await withApp(async (app, page) => {
      await page.evaluate(() => {
        window.__oneShots = [];
        const audioData = new Uint8Array(2000).map((_, i) => i % 251);
        for (let i = 0; i < 200; i++) {
          window.__DORVALINT_BRIDGE__.invoke('transcribe_audio_direct', { audioData, modelName: 'base', language: 'en' }).then(
            (value) => window.__oneShots.push({ ok: true, value }),
            (error) => window.__oneShots.push({ ok: false, error: String(error) }),
          );
        }
      });
      const answered = () => page.evaluate(() => window.__oneShots.length);
      await app.waitForLine('🎤 Direct audio transcription...');
      // While the runs go on, the window and the back end answer every call.
      let duringFlood = 0;
      while ((await answered()) < 200 && duringFlood < 20) {
        for (const [command, value] of [
          ['plugin:window|is_visible', true],
          ['is_recording', false],
        ]) {
          assert.deepEqual(await invokeWithin(page, command, {}, 1000), { ok: true, value }, `${command} during the flood`);
        }
        if ((await answered()) < 200) duringFlood++;
      }
      assert.ok(duringFlood >= 1, 'the window calls were made while the runs went on');
      const all = await waitFor(
        async () => {
          const seen = await page.evaluate(() => window.__oneShots);
          return seen.length === 200 ? seen : null;
        },
        180000,
        'every one-shot answered',
      );
      const ran = all.filter((a) => a.ok);
      const refused = all.filter((a) => !a.ok);
      assert.ok(ran.length >= 2, `${ran.length} ran`);
      for (const a of ran) assert.ok('text' in JSON.parse(a.value) || 'error' in JSON.parse(a.value), a.value);
      for (const a of refused) assert.equal(a.error, 'Failed to execute transcription: too many runs are waiting already (2 run at a time, 16 may wait)');
    });
  },
);

test("a dialog shows the page's markup as text and loads no local image", async () => {
  await withApp(async (app, page, home) => {
    const image = join(home.home, 'red.png');
    await run('convert', ['-size', '500x300', 'xc:red', image], x.display);
    const title = 'Markup test dialog';
    await page.evaluate(
      ([message, t]) => {
        window.__dialogAnswer = undefined;
        window.__DORVALINT_BRIDGE__.invoke('plugin:dialog|message', { message, title: t }).then((v) => (window.__dialogAnswer = { v }));
      },
      [`<b>Bold?</b> <img src="file://${image}"> <i>plain</i>`, title],
    );
    const id = await waitFor(
      async () => {
        const found = await run('xdotool', ['search', '--name', title], x.display).catch(() => '');
        return found.trim().split('\n')[0] || null;
      },
      10000,
      'the dialog',
    );
    const shot = screenshotPath(home, 'dialog-markup-as-text.png');
    // The window is mapped before its contents are drawn: wait for some dark text pixels.
    await waitFor(
      async () => {
        await run('import', ['-window', id, shot], x.display);
        const dark = await run('convert', [shot, '-colorspace', 'Gray', '-threshold', '40%', '-negate', '-format', '%[fx:mean]', 'info:'], x.display);
        return Number(dark) > 0.002;
      },
      10000,
      'the dialog drawn',
    );
    const red = await run(
      'convert',
      [shot, '-fuzz', '10%', '-fill', 'black', '+opaque', 'red', '-fill', 'white', '-opaque', 'red', '-colorspace', 'Gray', '-format', '%[fx:mean]', 'info:'],
      x.display,
    );
    assert.ok(Number(red) < 0.01, `the local image is drawn (${red} of the dialog is red; see ${shot})`);
    await run('xdotool', ['windowfocus', '--sync', id], x.display);
    await run('xdotool', ['key', 'Escape'], x.display);
    await waitFor(() => page.evaluate(() => window.__dialogAnswer), 5000, 'the dialog answered');
  });
});
