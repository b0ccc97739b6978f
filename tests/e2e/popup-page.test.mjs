// The recording indicator page as the real program serves it: its document,
// its counter, its looks and the state changes its script offers.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { startXvfb } from './lib/xserver.mjs';
import { makeHome, startApp } from './lib/app.mjs';
import { sleep } from './lib/wait.mjs';

const POPUP_URL = 'dorvalint://localhost/recording-popup.html';
let x;
let home;
let app;
let page;
let served; // the page's bytes exactly as the program serves them
const consoleLines = [];

before(async () => {
  x = await startXvfb();
  home = makeHome();
  app = await startApp({ display: x.display, home });
  await app.connect();
  page = await app.page('/index.html');
  page.on('console', (message) => {
    if (message.location().url === POPUP_URL) consoleLines.push(message.text());
  });
  await page.addInitScript(frameScripts);
  const response = await page.goto(POPUP_URL);
  served = await response.text();
  await page.waitForFunction(() => !!window.recordingPopup);
});

after(async () => {
  await app?.stop();
  home?.remove();
  await x?.stop();
});

// Each frame's console lines and, when asked, a stand-in for the shell's
// global script object (which this program never injects), put in before the
// page's own script runs. The page's content policy runs no script but its
// own, so they come as scripts the engine runs in every new document, and act
// only in the frames named for them.
function frameScripts() {
  const name = window.name;
  if (!name.startsWith('popup-frame-')) return;
  window.__lines = [];
  for (const kind of ['log', 'warn', 'error']) {
    const original = console[kind].bind(console);
    console[kind] = (...parts) => {
      window.__lines.push(parts.map(String).join(' '));
      original(...parts);
    };
  }
  if (!name.endsWith('-shell')) return;
  // Records subscriptions and lets the test emit events.
  window.__handlers = {};
  window.__DORVALINT__ = {
    event: {
      listen(event, handler) {
        (window.__handlers[event] = window.__handlers[event] || []).push(handler);
        return Promise.resolve(() => {});
      },
    },
    window: {
      onCloseRequested(handler) {
        window.__handlers['close-requested'] = [handler];
        return Promise.resolve(() => {});
      },
    },
  };
  window.__emit = (event, payload) => (window.__handlers[event] || []).forEach((h) => h({ event, payload }));
}

let frameCount = 0;

// Opens the served page in a frame of the given size inside the served page
// (the main window shows it). The frame's document is the served bytes as
// they are: it is under the page's own content policy twice over, its own and
// the one it inherits, which no other address may be framed under.
async function openFrame({ width = 90, height = 32, left = 0, top = 0, shell = false } = {}) {
  const name = `popup-frame-${++frameCount}${shell ? '-shell' : ''}`;
  const handle = await page.evaluateHandle(
    ({ name, width, height, left, top, srcdoc }) => {
      const frame = document.createElement('iframe');
      frame.name = name;
      frame.style.cssText = `position:fixed;left:${left}px;top:${top}px;width:${width}px;height:${height}px;border:0;z-index:10`;
      frame.srcdoc = srcdoc;
      document.body.appendChild(frame);
      return frame;
    },
    { name, width, height, left, top, srcdoc: served },
  );
  const frame = await handle.contentFrame();
  await frame.waitForFunction(() => !!window.recordingPopup);
  return { frame, handle, remove: () => handle.evaluate((f) => f.remove()) };
}

// What the pill shows right now.
function look(frame) {
  return frame.evaluate(() => {
    const pill = document.getElementById('popup');
    const style = getComputedStyle(pill);
    const state = window.recordingPopup.getState();
    return {
      className: pill.className,
      children: [...pill.children].map((c) => c.className),
      text: pill.querySelector('.text')?.textContent,
      state: state.state,
      isRecording: state.isRecording,
      counting: window.recordingPopup.durationInterval !== null,
      // The entrance animation moves the computed opacity; show and hide set it inline.
      shown: style.display !== 'none' && pill.style.opacity !== '0',
      hidden: style.display === 'none',
    };
  });
}

const RECORDING_LOOK = { className: 'recording-popup', children: ['recording-dot', 'text'], state: 'recording', isRecording: true, counting: true };
const PROCESSING_LOOK = {
  className: 'recording-popup processing',
  children: ['processing-spinner', 'text'],
  text: 'Processing...',
  state: 'processing',
  isRecording: false,
  counting: false,
};
const ERROR_LOOK = {
  className: 'recording-popup error',
  children: ['text', 'status-indicator'],
  text: 'Error',
  state: 'error',
  isRecording: false,
  counting: false,
};

function assertLook(actual, expected, what) {
  for (const [key, value] of Object.entries(expected)) {
    if (value instanceof RegExp) assert.match(actual[key], value, `${what}: ${key}`);
    else assert.deepEqual(actual[key], value, `${what}: ${key}`);
  }
}

// Just restarted: a loaded machine may already have taken one 100 ms step.
const JUST_STARTED = /^0\.[01]s$/;

const frameLines = (frame) => frame.evaluate(() => window.__lines);

// From its first use on, the frames' timers and clocks are Playwright's: they
// follow real time, and a test moves them on by the 3 s of an error's display
// at once instead of waiting for it. (The frames opened before still count by
// the engine's own clock.)
let clock;
async function controlledClock() {
  if (!clock) {
    clock = page.context().clock;
    await clock.install();
  }
  return clock;
}

test('at load: one self-contained document in fallback mode, counting from 0.0s', async () => {
  // The served bytes, parsed without running them.
  const source = await page.evaluate((html) => {
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const body = [...doc.body.children].filter((e) => e.tagName !== 'SCRIPT');
    const pill = doc.getElementById('popup');
    return {
      lang: doc.documentElement.lang,
      charset: doc.querySelector('meta[charset]')?.getAttribute('charset'),
      viewport: doc.querySelector('meta[name=viewport]')?.content,
      title: doc.title,
      body: body.map((e) => e.className),
      container: [...body[0].children].map((e) => `${e.id}.${e.className}`),
      pill: [...pill.children].map((e) => `${e.id}.${e.className}`),
      text: doc.getElementById('text').textContent,
      styles: doc.querySelectorAll('style').length,
      scripts: [...doc.querySelectorAll('script')].map((s) => s.src),
      external: doc.querySelectorAll('link, img, iframe, object, embed, [src], [href]').length,
    };
  }, served);
  assert.deepEqual(source, {
    lang: 'en',
    charset: 'UTF-8',
    viewport: 'width=device-width, initial-scale=1.0',
    title: 'Dorvalint Recording',
    body: ['popup-container'],
    container: ['popup.recording-popup'],
    pill: ['.recording-dot', 'text.text'],
    text: '0.0s',
    styles: 1,
    scripts: [''],
    external: 0,
  });
  // No style rule fetches anything, and the page never talks to the back end.
  assert.doesNotMatch(served, /url\(|@import/);
  assert.doesNotMatch(served, /__DORVALINT_BRIDGE__|invoke\(/);

  const live = await page.evaluate(() => ({
    title: document.title,
    charset: document.characterSet,
    shellObject: typeof window.__DORVALINT__,
    resources: performance.getEntriesByType('resource').length,
    popupIsPill: window.recordingPopup.popup === document.getElementById('popup'),
    textIsCounter: window.recordingPopup.text === document.getElementById('text'),
    startedAtLoad: window.recordingPopup.startTime >= performance.timeOrigin && window.recordingPopup.startTime <= Date.now(),
    counter: document.getElementById('text').textContent,
    duration: window.recordingPopup.getState().duration,
    state: window.recordingPopup.getState().state,
  }));
  assert.equal(live.title, 'Dorvalint Recording');
  assert.equal(live.charset, 'UTF-8');
  assert.equal(live.shellObject, 'undefined');
  assert.equal(live.resources, 0);
  assert.ok(live.popupIsPill && live.textIsCounter && live.startedAtLoad, JSON.stringify(live));
  assert.equal(live.state, 'recording');
  assert.match(live.counter, /^\d+\.\ds$/);
  assert.ok(Math.abs(Number.parseFloat(live.counter) - live.duration) <= 0.2, JSON.stringify(live));

  // Start-up logs, in order; the fallback warning comes once the object exists.
  const popupLines = consoleLines.filter((l) => /^(🎬|✅|⚠️|📡)/.test(l));
  assert.deepEqual(popupLines.slice(0, 2), ['🎬 Recording popup initialized', '✅ Recording popup ready']);
  assert.equal(popupLines.length, 3, popupLines.join('\n'));
  assert.match(popupLines[2], /^⚠️ .*fallback mode/);
});

test('the counter: one decimal and "s", 100 ms steps, from its own page load', async (t) => {
  await t.test('elapsed time to text', async () => {
    const { frame, remove } = await openFrame();
    try {
      const cases = [
        [0, '0.0s'],
        [100, '0.1s'],
        [12_333, '12.3s'],
        [60_000, '60.0s'],
        [3_725_400, '3725.4s'], // no minutes format and no upper limit
        [-5_000, '0.0s'], // a clock set back never shows a negative time
      ];
      for (const [elapsed, expected] of cases) {
        await frame.evaluate((ms) => {
          const base = 1_800_000_000_000;
          Date.now = () => base + ms;
          window.recordingPopup.startTime = base;
        }, elapsed);
        // The next 100 ms step shows it.
        const shown = await frame
          .waitForFunction((text) => document.getElementById('text').textContent === text, expected, { timeout: 2000, polling: 20 })
          .then(
            () => expected,
            () => frame.evaluate(() => document.getElementById('text').textContent),
          );
        assert.equal(shown, expected, `after ${elapsed} ms`);
      }
    } finally {
      await remove();
    }
  });

  await t.test('it advances in steps of about 0.1 s in real time', async () => {
    const { frame, remove } = await openFrame();
    try {
      const changes = await frame.evaluate(
        () =>
          new Promise((resolve) => {
            const seen = [];
            const text = document.getElementById('text');
            new MutationObserver(() => seen.push([performance.now(), text.textContent])).observe(text, { childList: true, characterData: true, subtree: true });
            setTimeout(() => resolve(seen), 1200);
          }),
      );
      assert.ok(changes.length >= 5, JSON.stringify(changes));
      const values = changes.map(([, v]) => {
        assert.match(v, /^\d+\.\ds$/);
        return Number.parseFloat(v);
      });
      for (let i = 1; i < values.length; i++) {
        const step = Math.round((values[i] - values[i - 1]) * 10) / 10;
        assert.ok(step >= 0 && step <= 0.2, `step ${values[i - 1]} -> ${values[i]}`);
      }
      const span = changes.at(-1)[0] - changes[0][0];
      const meanGap = span / (changes.length - 1);
      assert.ok(meanGap > 80 && meanGap < 200, `mean gap ${meanGap} ms`);
      assert.ok(Math.abs(values.at(-1) - values[0] - span / 1000) <= 0.2, `counted ${values.at(-1) - values[0]} s in ${span} ms`);
    } finally {
      await remove();
    }
  });

  await t.test('a window opened later shows a smaller value', async () => {
    const earlier = await openFrame();
    await sleep(700);
    const later = await openFrame({ left: 100 });
    try {
      await sleep(300);
      const [a, b] = await Promise.all(
        [earlier.frame, later.frame].map((f) => f.evaluate(() => Number.parseFloat(document.getElementById('text').textContent))),
      );
      assert.ok(a - b >= 0.4, `earlier ${a}s, later ${b}s`);
    } finally {
      await earlier.remove();
      await later.remove();
    }
  });
});

test('state changes offered by the script', async (t) => {
  const clock = await controlledClock();
  await t.test('processing, recording and reset looks', async () => {
    const { frame, remove } = await openFrame();
    try {
      await frame.evaluate(() => window.recordingPopup.startProcessing());
      assertLook(await look(frame), { ...PROCESSING_LOOK, shown: true }, 'processing');
      await clock.runFor(250);
      assertLook(await look(frame), { text: 'Processing...' }, 'processing keeps its text');
      assert.equal((await frame.evaluate(() => window.recordingPopup.getState())).duration, 0);

      for (const action of ['startRecording', 'reset']) {
        await frame.evaluate(() => {
          window.recordingPopup.startTime = Date.now() - 9000;
          window.recordingPopup.startProcessing();
        });
        const rebuilt = await frame.evaluate((a) => {
          window.recordingPopup[a]();
          return {
            text: document.getElementById('text').textContent,
            tracksNewText: window.recordingPopup.text === document.getElementById('text'),
          };
        }, action);
        assert.deepEqual(rebuilt, { text: '0.0s', tracksNewText: true }, action);
        await clock.runFor(350);
        const after = await look(frame);
        assertLook(after, { ...RECORDING_LOOK, shown: true }, action);
        const seconds = Number.parseFloat(after.text);
        const { duration } = await frame.evaluate(() => window.recordingPopup.getState());
        assert.ok(
          seconds >= 0.2 && seconds < 5 && Math.abs(duration - seconds) <= 0.25,
          `${action}: counts again from zero, reads ${after.text} after ${duration} s`,
        );
      }
    } finally {
      await remove();
    }
  });

  await t.test('error, hide, cleanup and a script error', async () => {
    // Each case in a frame of its own, run side by side to share the clock's 3 s.
    const cases = [
      {
        name: 'showError hides after 3 s and never shows the message',
        act: () => window.recordingPopup.showError('microphone <b>lost</b>'),
        at: ERROR_LOOK,
        later: { ...ERROR_LOOK, hidden: true },
        line: '❌ Showing error: microphone <b>lost</b>',
      },
      {
        name: 'an uncaught script error shows Error, then hides',
        // Thrown by an event handler (the page's policy runs no injected script).
        act: () => {
          const target = document.createElement('div');
          target.addEventListener('boom', () => {
            throw new Error('boom');
          });
          target.dispatchEvent(new Event('boom'));
        },
        at: ERROR_LOOK,
        later: { ...ERROR_LOOK, hidden: true },
        line: '🚫 Popup error: Error: boom',
      },
      {
        name: 'cleanup stops the counter and hides',
        act: () => window.recordingPopup.cleanup(),
        at: { counting: false, state: 'recording' },
        later: { className: 'recording-popup', counting: false, hidden: true },
        line: '🧹 Cleaning up popup',
      },
      {
        name: 'hide fades out, then removes the pill',
        act: () => window.recordingPopup.hide(),
        at: { shown: false, hidden: false, counting: true },
        later: { hidden: true },
      },
      {
        name: 'show right after hide keeps the pill',
        act: () => {
          window.recordingPopup.hide();
          window.recordingPopup.show();
        },
        at: { shown: true },
        later: { ...RECORDING_LOOK, shown: true },
      },
      {
        name: 'a new recording after an error is not hidden by the old error',
        act: () => {
          window.recordingPopup.showError('first');
          window.recordingPopup.startRecording();
        },
        at: { ...RECORDING_LOOK, shown: true },
        later: { ...RECORDING_LOOK, shown: true },
      },
    ];
    const frames = await Promise.all(cases.map((_, i) => openFrame({ top: 40 * i })));
    try {
      const texts = await Promise.all(
        frames.map(async ({ frame }, i) => {
          await frame.evaluate(cases[i].act);
          assertLook(await look(frame), cases[i].at, `${cases[i].name} (at once)`);
          return frame.evaluate(() => document.getElementById('popup').textContent.trim());
        }),
      );
      await clock.runFor(3500);
      for (const [i, { frame }] of frames.entries()) {
        const c = cases[i];
        const now = await look(frame);
        assertLook(now, c.later, `${c.name} (later)`);
        if (c.at === ERROR_LOOK) assert.equal(texts[i], 'Error', c.name);
        if (c.line) assert.ok((await frameLines(frame)).includes(c.line), `${c.name}: log line "${c.line}"`);
      }
      // A stopped counter no longer moves the text.
      const frozen = await frames[2].frame.evaluate(() => document.getElementById('text').textContent);
      await clock.runFor(250);
      assert.equal(await frames[2].frame.evaluate(() => document.getElementById('text').textContent), frozen);
    } finally {
      await Promise.all(frames.map((f) => f.remove()));
    }
  });
});

test('with a shell object present the page follows its events', async () => {
  const clock = await controlledClock();
  const { frame, remove } = await openFrame({ shell: true });
  const emit = (name, payload) => frame.evaluate(([n, p]) => window.__emit(n, p), [name, payload]);
  try {
    const start = await frame.evaluate(() => ({ lines: window.__lines, subscribed: Object.keys(window.__handlers).sort() }));
    assert.deepEqual(start.subscribed, ['close-requested', 'popup-command', 'recording-state']);
    assert.ok(
      start.lines.some((l) => l.startsWith('📡')),
      start.lines.join('\n'),
    );
    assert.ok(!start.lines.some((l) => l.startsWith('⚠️')), start.lines.join('\n'));

    // A later state change to recording restarts the count at 0.0s.
    await frame.evaluate(() => (window.recordingPopup.startTime = Date.now() - 5000));
    await clock.runFor(150);
    assert.match((await look(frame)).text, /^5\.\ds$/);
    await emit('recording-state', { isRecording: true, timestamp: Date.now() });
    assert.match((await look(frame)).text, JUST_STARTED);

    const steps = [
      { name: 'recording-state, not recording', event: ['recording-state', { isRecording: false, timestamp: 1 }], expect: { ...PROCESSING_LOOK, shown: true } },
      {
        name: 'recording-state, recording',
        event: ['recording-state', { isRecording: true, timestamp: 2 }],
        expect: { ...RECORDING_LOOK, text: JUST_STARTED, shown: true },
      },
      {
        name: 'recording-state with an error',
        event: ['recording-state', { isRecording: true, error: 'device lost' }],
        expect: { ...ERROR_LOOK, shown: true },
      },
      { name: 'command reset', event: ['popup-command', { type: 'reset' }], expect: { ...RECORDING_LOOK, text: JUST_STARTED, shown: true } },
      { name: 'command hide', event: ['popup-command', { type: 'hide' }], expect: { ...RECORDING_LOOK, shown: false } },
      { name: 'command show', event: ['popup-command', { type: 'show' }], expect: { ...RECORDING_LOOK, shown: true } },
      { name: 'unknown command', event: ['popup-command', { type: 'explode' }], expect: { ...RECORDING_LOOK, shown: true } },
      { name: 'command without payload', event: ['popup-command', null], expect: { ...RECORDING_LOOK, shown: true } },
      { name: 'command error', event: ['popup-command', { type: 'error', message: 'anything at all' }], expect: { ...ERROR_LOOK, shown: true } },
    ];
    for (const step of steps) {
      await emit(...step.event);
      assertLook(await look(frame), step.expect, step.name);
    }
    const lines = await frameLines(frame);
    assert.ok(lines.includes('📡 Received recording-state event: [object Object]'));
    assert.ok(lines.includes('📡 Received popup-command event: [object Object]'));
    assert.ok(!lines.some((l) => l.startsWith('🚫')), 'no script error on odd payloads');
    assert.ok(!(await frame.evaluate(() => document.body.textContent)).includes('anything at all'));
    await clock.runFor(3400);
    assertLook(await look(frame), { ...ERROR_LOOK, hidden: true }, 'error command hides after 3 s');

    await emit('recording-state', { isRecording: true });
    await emit('close-requested', undefined);
    await clock.runFor(350);
    assertLook(await look(frame), { counting: false, hidden: true }, 'close requested');
    assert.ok((await frameLines(frame)).includes('🔒 Popup close requested'));
  } finally {
    await remove();
  }
});

test('the look: a small red pill, narrower rules in the 90 px window', async (t) => {
  const styleOf = (frame, state) =>
    frame.evaluate((s) => {
      const p = window.recordingPopup;
      if (s === 'processing') p.startProcessing();
      if (s === 'error') p.showError('x');
      // Read the resting styles, not a frame of an animation.
      for (const animation of document.getAnimations()) animation.cancel();
      const pick = (el, pseudo, keys) => {
        const cs = getComputedStyle(el, pseudo);
        return Object.fromEntries(keys.map((k) => [k, cs.getPropertyValue(k)]));
      };
      const pill = document.getElementById('popup');
      const rect = pill.getBoundingClientRect();
      return {
        page: ['html', 'body', '.popup-container'].map((q) => pick(document.querySelector(q), null, ['background-color', 'overflow-x', 'overflow-y'])),
        font: getComputedStyle(document.body).fontFamily,
        pill: pick(pill, null, [
          'display',
          'flex-direction',
          'align-items',
          'gap',
          'padding',
          'border-radius',
          'min-width',
          'height',
          'background-image',
          'border-top-width',
          'border-top-color',
          'box-shadow',
          'backdrop-filter',
          'pointer-events',
          'user-select',
          'animation-duration',
          'animation-timing-function',
          'animation-iteration-count',
        ]),
        overlay: pick(pill, '::before', ['background-color', 'border-radius', 'animation-duration', 'animation-timing-function', 'animation-iteration-count']),
        first: pick(pill.firstElementChild, null, [
          'width',
          'height',
          'border-radius',
          'background-color',
          'box-shadow',
          'border-top-color',
          'animation-duration',
          'animation-timing-function',
          'animation-iteration-count',
        ]),
        text: pick(pill.querySelector('.text'), null, ['color', 'font-size', 'font-weight', 'white-space', 'letter-spacing', 'text-shadow']),
        last: pick(pill.lastElementChild, null, ['width', 'height', 'margin-left', 'animation-duration']),
        centred: Math.abs(rect.left + rect.width / 2 - innerWidth / 2) <= 1 && Math.abs(rect.top + rect.height / 2 - innerHeight / 2) <= 1,
      };
    }, state);

  const WHITE = 'rgb(255, 255, 255)';
  const cases = [
    {
      name: 'recording, wide window',
      frame: { width: 400, height: 100 },
      state: 'recording',
      pill: {
        display: 'flex',
        'flex-direction': 'row',
        'align-items': 'center',
        gap: '8px',
        padding: '6px 12px',
        'border-radius': '16px',
        'min-width': '60px',
        height: '28px',
        'background-image': 'linear-gradient(135deg, rgb(220, 38, 38), rgb(185, 28, 28))',
        'border-top-width': '1px',
        'border-top-color': 'rgba(255, 255, 255, 0.1)',
        'box-shadow': 'rgba(0, 0, 0, 0.25) 0px 4px 16px 0px, rgba(255, 255, 255, 0.1) 0px 0px 0px 1px',
        'backdrop-filter': 'blur(10px)',
        'pointer-events': 'none',
        'user-select': 'none',
        'animation-duration': '0.3s',
        'animation-timing-function': 'cubic-bezier(0.34, 1.56, 0.64, 1)',
      },
      first: {
        width: '8px',
        height: '8px',
        'border-radius': '50%',
        'background-color': WHITE,
        'box-shadow': 'rgba(255, 255, 255, 0.5) 0px 0px 6px 0px',
        'animation-duration': '1.2s',
        'animation-iteration-count': 'infinite',
      },
      text: {
        color: WHITE,
        'font-size': '11px',
        'font-weight': '600',
        'white-space': 'nowrap',
        'letter-spacing': '0.5px',
        'text-shadow': 'rgba(0, 0, 0, 0.1) 0px 1px 2px',
      },
    },
    {
      name: 'recording, 90 px window',
      frame: { width: 90, height: 32 },
      state: 'recording',
      pill: { padding: '4px 8px', 'min-width': '50px', height: '24px' },
      first: { width: '6px', height: '6px' },
      text: { 'font-size': '10px' },
    },
    {
      name: 'processing, wide window',
      frame: { width: 400, height: 100 },
      state: 'processing',
      pill: {
        'background-image': 'linear-gradient(135deg, rgb(245, 158, 11), rgb(217, 119, 6))',
        'animation-duration': '1.5s',
        'animation-iteration-count': 'infinite',
      },
      first: {
        width: '8px',
        height: '8px',
        'border-top-color': WHITE,
        'animation-duration': '0.8s',
        'animation-timing-function': 'linear',
        'animation-iteration-count': 'infinite',
      },
    },
    {
      name: 'processing, 90 px window',
      frame: { width: 90, height: 32 },
      state: 'processing',
      first: { width: '6px', height: '6px' },
    },
    {
      name: 'error',
      frame: { width: 400, height: 100 },
      state: 'error',
      pill: { 'background-image': 'linear-gradient(135deg, rgb(239, 68, 68), rgb(220, 38, 38))' },
      last: { width: '4px', height: '4px', 'margin-left': '4px', 'animation-duration': '1s' },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const { frame, remove } = await openFrame(c.frame);
      try {
        const s = await styleOf(frame, c.state);
        for (const part of ['pill', 'first', 'text', 'last']) {
          for (const [key, value] of Object.entries(c[part] || {})) assert.equal(s[part][key], value, `${part} ${key}`);
        }
        // Transparent everywhere; the document and body never scroll.
        assert.deepEqual(
          s.page.map((a) => a['background-color']),
          Array(3).fill('rgba(0, 0, 0, 0)'),
        );
        assert.deepEqual(
          s.page.slice(0, 2).map((a) => `${a['overflow-x']} ${a['overflow-y']}`),
          ['hidden hidden', 'hidden hidden'],
        );
        assert.match(s.font, /^-apple-system, BlinkMacSystemFont, "?Segoe UI"?, Roboto, Arial, sans-serif$/);
        assert.deepEqual(s.overlay, {
          'background-color': 'rgba(255, 255, 255, 0.1)',
          'border-radius': '16px',
          'animation-duration': '2s',
          'animation-timing-function': 'ease-in-out',
          'animation-iteration-count': 'infinite',
        });
        assert.ok(s.centred, 'pill centred in its window');
      } finally {
        await remove();
      }
    });
  }
});

test('a screenshot of the 90 x 32 window shows a red pill with a white dot', async () => {
  const { frame, handle, remove } = await openFrame({ left: 20, top: 20 });
  try {
    // Past the entrance (the endless animations go on).
    await frame.evaluate(() =>
      Promise.all(
        document
          .getAnimations()
          .filter((a) => a.effect.getComputedTiming().iterations !== Infinity)
          .map((a) => a.finished),
      ),
    );
    const box = await handle.boundingBox();
    const png = await page.screenshot({ clip: box });
    if (process.env.POPUP_SCREENSHOT) writeFileSync(process.env.POPUP_SCREENSHOT, png);
    const parts = await frame.evaluate(() => {
      const centre = (el) => {
        const r = el.getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
      };
      const pill = document.getElementById('popup').getBoundingClientRect();
      return { dot: centre(document.querySelector('.recording-dot')), pillEdge: [Math.round(pill.left + 6), Math.round(pill.top + pill.height / 2)] };
    });
    // Read the screenshot's pixels back through a canvas in the page.
    const pixels = await page.evaluate(
      async ({ data, points }) => {
        const image = new Image();
        image.src = `data:image/png;base64,${data}`;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(image, 0, 0);
        return points.map(([px, py]) => [...ctx.getImageData(px, py, 1, 1).data.slice(0, 3)]);
      },
      { data: png.toString('base64'), points: [parts.pillEdge, parts.dot, [0, 0]] },
    );
    const [edge, dot, corner] = pixels;
    const isRed = ([r, g, b]) => r > 150 && g < 90 && b < 90;
    assert.ok(isRed(edge), `pill edge ${edge}`);
    assert.ok(dot[0] > 200 && dot[1] > 130 && dot[2] > 130, `dot ${dot}`); // white, at its dimmest 60 % over red
    assert.ok(!isRed(corner), `window corner ${corner} is not part of the pill`);
  } finally {
    await remove();
  }
});
