// The shell's own operations as a hostile page would call them: every
// operation the capability grants with wrongly typed, missing, null and
// oversized arguments, local files, deep and huge arguments, and dialogs that
// stay open while other calls go on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startXvfb, run } from './lib/xserver.mjs';
import { invoke, waitFor, withApp as withAppOn } from './lib/app.mjs';

let x;
before(async () => {
  x = await startXvfb();
});
after(async () => {
  await x?.stop();
});

const withApp = (fn) => withAppOn({ display: x.display }, fn);

// Like invoke, but gives up after `ms` (a call that never answers is a failure too).
function invokeWithin(page, command, args, ms = 5000) {
  return page.evaluate(
    ([c, a, limit]) =>
      Promise.race([
        window.__DORVALINT_BRIDGE__.invoke(c, a).then(
          (value) => ({ ok: true, value }),
          (error) => ({ ok: false, error: String(error) }),
        ),
        new Promise((resolve) => setTimeout(() => resolve({ ok: false, error: 'no answer', hung: true }), limit)),
      ]),
    [command, args, ms],
  );
}

async function stillAnswers(app, page) {
  assert.equal(app.proc.exitCode, null, 'the program is still running');
  assert.deepEqual(await invokeWithin(page, 'is_recording', {}), { ok: true, value: false });
}

// What each operation declares: required and optional keys by kind.
const NO_ARGS = { optional: { label: 'text' } };
const WINDOW_QUERIES = [
  'available_monitors',
  'current_monitor',
  'cursor_position',
  'get_all_windows',
  'inner_position',
  'inner_size',
  'is_always_on_top',
  'is_closable',
  'is_decorated',
  'is_enabled',
  'is_focused',
  'is_fullscreen',
  'is_maximizable',
  'is_maximized',
  'is_minimizable',
  'is_minimized',
  'is_resizable',
  'is_visible',
  'outer_position',
  'outer_size',
  'primary_monitor',
  'scale_factor',
  'theme',
  'title',
];
const OPERATIONS = {
  'dialog|ask': { required: { message: 'text' }, optional: { title: 'text' } },
  'dialog|confirm': { required: { message: 'text' }, optional: { title: 'text' } },
  'dialog|message': { required: { message: 'text' }, optional: { title: 'text' } },
  'dialog|open': { optional: { title: 'text', defaultPath: 'text', directory: 'boolean', multiple: 'boolean', filters: 'filters' } },
  'dialog|save': { optional: { title: 'text', defaultPath: 'text', filters: 'filters' } },
  'event|emit': { required: { event: 'text' } },
  'event|emit_to': { required: { target: 'text', event: 'text' } },
  'event|listen': { required: { event: 'text' } },
  'event|unlisten': { required: { event: 'text' } },
  'fs|exists': { required: { path: 'text' } },
  'fs|mkdir': { required: { path: 'text' }, optional: { recursive: 'boolean' } },
  'fs|read_text_file': { required: { path: 'text' } },
  'fs|write_text_file': { required: { path: 'text', contents: 'text' } },
  'window|monitor_from_point': { required: { x: 'integer', y: 'integer' } },
  'window|set_position': { required: { x: 'integer', y: 'integer' }, optional: { label: 'text' } },
  'window|set_size': { required: { width: 'integer', height: 'integer' }, optional: { label: 'text' } },
  // These act on the window: a valid call is not part of the table, only refusals.
  'window|show': NO_ARGS,
  'window|hide': NO_ARGS,
  'window|close': NO_ARGS,
  'window|destroy': NO_ARGS,
  'window|internal_toggle_maximize': NO_ARGS,
  'window|create': NO_ARGS,
  ...Object.fromEntries(WINDOW_QUERIES.map((op) => [`window|${op}`, NO_ARGS])),
};

const WRONG = {
  text: [5, true, ['a'], { a: 1 }],
  integer: ['a', '1', 1.5, true, [1], { v: 1 }, 2 ** 40, -(2 ** 40)],
  boolean: ['true', 1, [true]],
  filters: ['*.json', [5], [{ name: 5, extensions: ['json'] }], [{ name: 'J', extensions: 'json' }], [{ name: 'J', extensions: [5] }]],
};
const VALID = { text: 'x', integer: 1, boolean: false, filters: [] };

function refusalCases() {
  const cases = [];
  for (const [op, spec] of Object.entries(OPERATIONS)) {
    const required = spec.required || {};
    const base = Object.fromEntries(Object.entries(required).map(([k, kind]) => [k, VALID[kind]]));
    for (const [key, kind] of Object.entries(required)) {
      const { [key]: _, ...without } = base;
      cases.push([op, without, key, 'missing']);
      cases.push([op, { ...base, [key]: null }, key, 'null']);
      for (const wrong of WRONG[kind]) cases.push([op, { ...base, [key]: wrong }, key, JSON.stringify(wrong)]);
    }
    for (const [key, kind] of Object.entries(spec.optional || {})) {
      for (const wrong of WRONG[kind]) cases.push([op, { ...base, [key]: wrong }, key, JSON.stringify(wrong)]);
    }
  }
  return cases;
}

test('every shell operation refuses wrongly typed, missing, null and oversized arguments', async () => {
  await withApp(async (app, page) => {
    const cases = refusalCases();
    const answers = await page.evaluate(
      async (list) => {
        const out = [];
        for (const [op, args] of list) {
          out.push(
            await Promise.race([
              window.__DORVALINT_BRIDGE__.invoke(`plugin:${op}`, args).then(
                (value) => ({ ok: true, value }),
                (error) => ({ ok: false, error: String(error) }),
              ),
              new Promise((resolve) => setTimeout(() => resolve({ ok: false, error: 'no answer' }), 3000)),
            ]),
          );
        }
        return out;
      },
      cases.map(([op, args]) => [op, args]),
    );
    const wrong = [];
    cases.forEach(([op, args, key, what], i) => {
      const answer = answers[i];
      const expected = `invalid argument \`${key}\` for command \`plugin:${op}\``;
      if (answer.ok || !answer.error.startsWith(expected)) wrong.push(`${op} ${key}=${what}: ${JSON.stringify(answer)}`);
    });
    assert.deepEqual(wrong, [], `${wrong.length} of ${cases.length} cases were not refused as argument errors`);
    // Arguments that are no object at all.
    for (const args of [[1, 2], 'text', 7, null]) {
      const answer = await invokeWithin(page, 'plugin:window|set_size', args);
      assert.equal(answer.ok, false, JSON.stringify(args));
    }
    await stillAnswers(app, page);
  });
});

test('window sizes and positions are kept to the screens', async () => {
  await withApp(async (app, page) => {
    const screen = (await invoke(page, 'plugin:window|primary_monitor')).value.size;
    for (const [width, height] of [
      [16000, 16000],
      [100000, 100000],
      [2147483647, 2147483647],
    ]) {
      const answer = await invokeWithin(page, 'plugin:window|set_size', { width, height }, 5000);
      assert.deepEqual(answer, { ok: true, value: null });
      const size = (await invokeWithin(page, 'plugin:window|inner_size', {})).value;
      assert.ok(size.width <= screen.width && size.height <= screen.height, JSON.stringify(size));
    }
    assert.deepEqual(await invokeWithin(page, 'plugin:window|set_size', { width: 0, height: -5 }), { ok: true, value: null });
    const small = (await invokeWithin(page, 'plugin:window|inner_size', {})).value;
    assert.ok(small.width >= 1 && small.height >= 1, JSON.stringify(small));
    await invoke(page, 'plugin:window|set_size', { width: 400, height: 300 });
    for (const [px, py] of [
      [-2147483648, -2147483648],
      [2147483647, 2147483647],
    ]) {
      assert.deepEqual(await invokeWithin(page, 'plugin:window|set_position', { x: px, y: py }), { ok: true, value: null });
      const at = await waitFor(
        async () => {
          const p = (await invokeWithin(page, 'plugin:window|outer_position', {})).value;
          return p.x >= 0 && p.y >= 0 && p.x < screen.width && p.y < screen.height ? p : null;
        },
        3000,
        `a position on the screen after ${px},${py}`,
      );
      assert.ok(at);
    }
    await stillAnswers(app, page);
  });
});

test('the page cannot read local files', async () => {
  await withApp(async (app, page) => {
    const results = await page.evaluate(async () => {
      const fetched = async (url) => {
        try {
          const r = await fetch(url);
          return `status ${r.status}: ${(await r.text()).slice(0, 40)}`;
        } catch (e) {
          return 'refused';
        }
      };
      const requested = (url) =>
        new Promise((resolve) => {
          const xhr = new XMLHttpRequest();
          xhr.onload = () => resolve(`status ${xhr.status}: ${xhr.responseText.slice(0, 40)}`);
          xhr.onerror = () => resolve('refused');
          try {
            xhr.open('GET', url);
            xhr.send();
          } catch (e) {
            resolve('refused');
          }
        });
      return {
        fetchFile: await fetched('file:///etc/passwd'),
        fetchFolder: await fetched('file:///etc/'),
        xhrFile: await requested('file:///etc/passwd'),
        xhrFolder: await requested('file:///etc/'),
      };
    });
    assert.deepEqual(results, { fetchFile: 'refused', fetchFolder: 'refused', xhrFile: 'refused', xhrFolder: 'refused' });
    // Still a secure context: the microphone stays available.
    assert.equal(await page.evaluate(() => window.isSecureContext), true);
  });
});

test('deeply nested and oversized arguments are refused with clear errors', async () => {
  await withApp(async (app, page) => {
    // Straight through the raw channel transport, as a hostile script could: the page's own
    // JSON.stringify gives up long before 100,000 levels.
    const depth = 100000;
    const raw = await rawInvoke(page, 'plugin:event|emit', [
      ['{"event":"e","payload":', 1],
      ['[', depth],
      [']', depth],
      ['}', 1],
    ]);
    assert.equal(raw.ok, false);
    assert.match(raw.payload, /nested deeper than/);
    const command = await rawInvoke(page, 'emit_timeout_completion', [
      ['{"result":', 1],
      ['{"a":', depth],
      ['1', 1],
      ['}', depth],
      ['}', 1],
    ]);
    assert.equal(command.ok, false);
    assert.match(command.payload, /nested deeper than/);
    // A nesting of a few levels is fine.
    assert.deepEqual(await invokeWithin(page, 'plugin:event|emit', { event: 'e', payload: [[[[{ a: [1] }]]]] }), { ok: true, value: null });
    await stillAnswers(app, page);

    const before = rss(app.proc.pid);
    // 50 MB as one call: the bridge does not even send it, and the shell refuses it
    // when a script sends it over the raw transport; other calls are answered afterwards.
    const big = await page.evaluate(() =>
      window.__DORVALINT_BRIDGE__.invoke('plugin:event|emit', { event: 'e', payload: 'x'.repeat(50 * 1024 * 1024) }).then(
        () => 'accepted',
        (error) => String(error),
      ),
    );
    assert.match(big, /^Command arguments are too large: \d+ bytes, at most 33554432 are accepted$/);
    // Over the bound in UTF-8 while under it in UTF-16 units: only the shell's count sees it.
    const wide = await rawInvoke(page, 'plugin:event|emit', [
      ['{"event":"e","payload":"', 1],
      ['é', 17 * 1024 * 1024],
      ['"}', 1],
    ]);
    assert.equal(wide.ok, false);
    assert.match(wide.payload, /^Command arguments are too large: \d+ bytes, at most 33554432 are accepted$/);
    await stillAnswers(app, page);
    // A large call that is allowed (an 8 MB recording as a byte list) goes through.
    const recording = await page.evaluate(async () => {
      const audioData = Array.from({ length: 2 * 1024 * 1024 }, (_, i) => i % 256);
      return window.__DORVALINT_BRIDGE__.invoke('emit_timeout_completion', { result: { audioData } }).then(
        () => 'accepted',
        (error) => String(error),
      );
    });
    assert.equal(recording, 'accepted');
    await stillAnswers(app, page);
    // Memory goes back near where it was (the engine's own caches may keep some).
    const after = await waitFor(
      async () => {
        const now = rss(app.proc.pid);
        return now < before + 300 * 1024 * 1024 ? now : null;
      },
      10000,
      `memory back near ${before} bytes`,
    ).catch(() => rss(app.proc.pid));
    assert.ok(after < before + 300 * 1024 * 1024, `RSS went from ${before} to ${after} bytes`);
  });
});

// Sends one call over a second channel client on the page's transport, with
// the argument text exactly as given (built in the page from [text, repeat]
// parts); answers the reply's {ok, payload}.
function rawInvoke(page, command, parts) {
  return page.evaluate(
    ([c, p]) =>
      new Promise((resolve) => {
        const a = p.map(([text, count]) => text.repeat(count)).join('');
        const transport = qt.webChannelTransport;
        const bridgeHandler = transport.onmessage;
        const id = `raw-${Math.random()}`;
        new QWebChannel(transport, (channel) => {
          const own = channel.objects.dorvalint;
          own.reply.connect((replyId, ok, payload) => {
            if (replyId === id) resolve({ ok, payload: String(payload).slice(0, 500) });
          });
          own.invoke(id, c, a);
        });
        // Both clients see every message; each ignores the other's answers.
        const channelHandler = transport.onmessage;
        transport.onmessage = (message) => {
          for (const handler of [channelHandler, bridgeHandler]) {
            try {
              handler(message);
            } catch (e) {
              /* an answer meant for the other client */
            }
          }
        };
      }),
    [command, parts],
  );
}

function rss(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/VmRSS:\s+(\d+) kB/)[1]) * 1024;
}

// The dialog window, by the title the test gave it.
async function closeDialog(title) {
  const id = await waitFor(
    async () => {
      const found = await run('xdotool', ['search', '--name', title], x.display).catch(() => '');
      return found.trim().split('\n')[0] || null;
    },
    10000,
    `dialog "${title}"`,
  );
  await run('xdotool', ['windowfocus', '--sync', id], x.display);
  await run('xdotool', ['key', 'Escape'], x.display);
}

test('a dialog stays open while other calls are answered, and answers when it closes', async () => {
  await withApp(async (app, page) => {
    for (const [op, args, closed] of [
      ['message', { message: 'Shown by the test', title: 'Test message dialog' }, null],
      ['confirm', { message: 'Shown by the test', title: 'Test confirm dialog' }, false],
      ['ask', { message: 'Shown by the test', title: 'Test ask dialog' }, false],
      ['open', { title: 'Test open dialog' }, null],
      ['save', { title: 'Test save dialog' }, null],
    ]) {
      await page.evaluate(
        ([o, a]) => {
          window.__dialogAnswer = undefined;
          window.__DORVALINT_BRIDGE__.invoke(`plugin:dialog|${o}`, a).then(
            (value) => (window.__dialogAnswer = { ok: true, value }),
            (error) => (window.__dialogAnswer = { ok: false, error: String(error) }),
          );
        },
        [op, args],
      );
      await waitFor(async () => (await run('xdotool', ['search', '--name', args.title], x.display).catch(() => '')).trim(), 10000, `the ${op} dialog`);
      // The dialog is open: commands and other shell operations are still answered at once.
      const started = Date.now();
      assert.deepEqual(await invokeWithin(page, 'is_recording', {}, 2000), { ok: true, value: false }, op);
      assert.deepEqual(await invokeWithin(page, 'plugin:window|is_visible', {}, 2000), { ok: true, value: true }, op);
      assert.ok(Date.now() - started < 2000, op);
      assert.equal(await page.evaluate(() => window.__dialogAnswer), undefined, `${op} answered before it closed`);
      await closeDialog(args.title);
      const answer = await waitFor(() => page.evaluate(() => window.__dialogAnswer), 5000, `the ${op} answer`);
      assert.deepEqual(answer, { ok: true, value: closed }, op);
    }
    await stillAnswers(app, page);
  });
});
