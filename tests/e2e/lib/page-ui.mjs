// Driving the main window's views in the real program: clicks by visible
// text (the engine's Chromium lacks what Playwright's own clicks need),
// waits for texts, a check for clipped controls, screenshots, and answering
// the shell's file dialogs as a user would.
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { run } from './xserver.mjs';
import { BINARY, waitFor } from './app.mjs';
import { sleep } from './wait.mjs';

export const SCREENSHOTS = process.env.DORVALINT_SCREENSHOTS || join(dirname(BINARY), 'screenshots');
// Clicks the first element matching the selector whose text contains the text
// (or whose title is it). With `later`, the click happens just after the call
// returns: a click that opens one of the shell's dialogs holds the engine's
// remote control until the dialog closes.
export async function clickText(page, selector, text, { timeoutMs = 10000, later = false } = {}) {
  await waitFor(
    () =>
      page.evaluate(
        ([s, t, defer]) => {
          const el = [...document.querySelectorAll(s)].find((e) => e.textContent.includes(t) || e.title === t);
          if (!el || el.disabled) return false;
          if (defer) setTimeout(() => el.click(), 100);
          else el.click();
          return true;
        },
        [selector, text, later],
      ),
    timeoutMs,
    `a clickable ${selector} with "${text}"`,
  );
}

export function pageText(page) {
  return page.evaluate(() => document.body.innerText);
}

export async function waitForText(page, text, timeoutMs = 10000) {
  await waitFor(async () => (await pageText(page)).includes(text), timeoutMs, `the text "${text}"`);
}

// Sets an input's value as typing would, so the view's change handler sees it.
export function typeInto(page, selector, value) {
  return page.evaluate(
    ([s, v]) => {
      const el = document.querySelector(s);
      const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, v);
      el.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [selector, value],
  );
}

export async function showTab(page, name) {
  await clickText(page, '.tab-button', name);
  await waitFor(() => page.evaluate((n) => document.querySelector('.tab-button.active')?.textContent.includes(n), name), 5000, `tab ${name}`);
}

// The main view is up once the start-up loader has found the speech service.
export async function waitForMainView(page, timeoutMs = 60000) {
  await waitFor(() => page.evaluate(() => !!document.querySelector('.tab-bar')), timeoutMs, 'the main view');
}

// Every control, heading and tag must lie inside the window's width, show
// all of its text, and not be cut by a box around it; the page must not scroll sideways.
export function clippedControls(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const problems = [];
    if (document.documentElement.scrollWidth > width + 1) {
      problems.push(`the page scrolls sideways (${document.documentElement.scrollWidth} > ${width})`);
    }
    const name = (el) =>
      `${el.tagName.toLowerCase()}${el.className ? `.${String(el.className).split(' ')[0]}` : ''} "${(el.textContent || el.placeholder || '').trim().slice(0, 30)}"`;
    for (const el of document.querySelectorAll('button, input, select, textarea, h1, h2, h3, h4, .badge, .tag, kbd, .stat')) {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.left < -1 || r.right > width + 1) problems.push(`${name(el)} sticks out (${Math.round(r.left)}..${Math.round(r.right)} of ${width})`);
      if (el.matches('button, h1, h2, h3, h4, .badge, .tag, kbd') && el.scrollWidth > el.clientWidth + 1) {
        problems.push(`${name(el)} shows part of its text (${el.scrollWidth} > ${el.clientWidth})`);
      }
      for (let box = el.parentElement; box && box !== document.body; box = box.parentElement) {
        const style = getComputedStyle(box);
        if (style.overflowX === 'visible' && style.overflowY === 'visible') continue;
        if (style.overflowY === 'auto' || style.overflowY === 'scroll') break; // reachable by scrolling
        const b = box.getBoundingClientRect();
        if (r.left < b.left - 1 || r.right > b.right + 1 || r.top < b.top - 1 || r.bottom > b.bottom + 1) {
          problems.push(`${name(el)} is cut by ${name(box)}`);
        }
        break;
      }
    }
    return problems;
  });
}

// Saves the whole page (not committed; looked at by hand).
export async function screenshot(page, file) {
  mkdirSync(SCREENSHOTS, { recursive: true });
  await page.screenshot({ path: join(SCREENSHOTS, file), fullPage: true });
}

// Resizes the main window and waits until the page has its new size.
export async function resizeWindow(page, invoke, width, height) {
  await invoke(page, 'plugin:window|set_size', { width, height });
  await waitFor(() => page.evaluate(([w, h]) => window.innerWidth === w && window.innerHeight === h, [width, height]), 5000, `a ${width}x${height} window`);
}

// Answers the shell's file dialog with the given title: the file name typed
// into its name field, then Enter, as a user would.
export async function answerFileDialog(display, title, path, timeoutMs = 15000) {
  const id = await waitFor(
    async () => {
      try {
        return (await run('xdotool', ['search', '--name', title], display)).trim().split('\n')[0];
      } catch {
        return undefined;
      }
    },
    timeoutMs,
    `the dialog "${title}"`,
  );
  await run('xdotool', ['windowfocus', '--sync', id], display);
  await sleep(300);
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a'], display);
  await run('xdotool', ['type', '--delay', '15', path], display);
  await sleep(200);
  await run('xdotool', ['key', 'Return'], display);
}

// The main window's place on the screen.
export async function mainWindowGeometry(display) {
  const id = (await run('xdotool', ['search', '--name', 'Dorvalint - Smart Voice to Action'], display)).trim().split('\n')[0];
  const shell = await run('xdotool', ['getwindowgeometry', '--shell', id], display);
  const at = Object.fromEntries(
    shell
      .trim()
      .split('\n')
      .map((l) => l.split('=')),
  );
  return { x: Number(at.X), y: Number(at.Y), width: Number(at.WIDTH), height: Number(at.HEIGHT) };
}

// Clicks the middle of the first element matching the selector whose text
// contains the text, with the X pointer, as a user does.
export async function clickOnScreen(page, display, selector, text) {
  const box = await waitFor(
    () =>
      page.evaluate(
        ([s, t]) => {
          const el = [...document.querySelectorAll(s)].find((e) => e.textContent.includes(t));
          if (!el) return undefined;
          const r = el.getBoundingClientRect();
          return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
        },
        [selector, text],
      ),
    10000,
    `a ${selector} with "${text}"`,
  );
  const window = await mainWindowGeometry(display);
  await run('xdotool', ['mousemove', String(Math.round(window.x + box.x)), String(Math.round(window.y + box.y)), 'click', '1'], display);
}
