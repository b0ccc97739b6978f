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
export function pageText(page) {
  return page.evaluate(() => document.body.innerText);
}

export async function waitForText(page, text, timeoutMs = 10000) {
  await waitFor(async () => (await pageText(page)).includes(text), timeoutMs, `the text "${text}"`);
}

// Types into a field as a user does: a click on it through X, whatever it
// held selected, then the keys; done once the field holds the value.
export async function typeInto(page, display, selector, value) {
  await clickOnScreen(page, display, selector, '');
  await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a'], display);
  await run('xdotool', ['type', '--clearmodifiers', '--delay', '12', value], display);
  await waitFor(() => page.evaluate(([s, v]) => document.querySelector(s)?.value === v, [selector, value]), 10000, `${selector} to hold "${value}"`);
}

export async function showTab(page, display, name) {
  await clickOnScreen(page, display, '.tab-button', name);
  await waitFor(() => page.evaluate((n) => document.querySelector('.tab-button.active')?.textContent.includes(n), name), 5000, `tab ${name}`);
}

// The main window's X window, by its title.
export async function mainWindowId(display) {
  return (await run('xdotool', ['search', '--name', 'Dorvalint - Smart Voice to Action'], display)).trim().split('\n')[0];
}

// Clicks the first element matching the selector whose text contains the text
// (or whose title or placeholder is it) as a user does: scrolled into sight, the pointer
// moved over its middle by the X server, a real button press. The page is at
// the window's top left, unzoomed.
export async function clickOnScreen(page, display, selector, text, timeoutMs = 10000) {
  const at = await waitFor(
    () =>
      page.evaluate(
        ([s, t]) => {
          const el = [...document.querySelectorAll(s)].find((e) => e.textContent.includes(t) || e.title === t || e.placeholder === t);
          if (!el || el.disabled) return null;
          el.scrollIntoView({ block: 'center' });
          const r = el.getBoundingClientRect();
          const at = { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
          // A notice over it would take the click, as it would a user's.
          return el.contains(document.elementFromPoint(at.x, at.y)) ? at : null;
        },
        [selector, text],
      ),
    timeoutMs,
    `a clickable ${selector} with "${text}"`,
  );
  const id = await mainWindowId(display);
  await run('xdotool', ['mousemove', '--window', id, String(at.x), String(at.y), 'click', '1'], display);
}

// The start-up notices come and go, and a later one takes the place of a
// notice a test waits for: screenshots and checks are of the settled window.
export async function waitForSettledWindow(page) {
  await waitForMainView(page);
  await waitFor(
    () => page.evaluate(() => !document.querySelector('.notice') && !!document.querySelector('.model-ready, .model-failed')),
    30000,
    'the model preload and its notice to be over',
  );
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

// Every notice the main window shows, in order, kept in the page (a notice
// goes away by itself after a while).
export function recordNotices(page) {
  return page.evaluate(() => {
    window.__notices = [];
    const take = () => {
      const text = document.querySelector('.notice')?.textContent;
      if (text && window.__notices.at(-1) !== text) window.__notices.push(text);
    };
    new MutationObserver(take).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
}
export const notices = (page) => page.evaluate(() => window.__notices);

// The first recorded notice that matches; fails with every notice shown.
export async function waitForNotice(page, pattern, timeoutMs = 20000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const seen = await notices(page);
    const hit = seen.find((n) => pattern.test(n));
    if (hit) return hit;
    await sleep(100);
  }
  throw new Error(`no notice matching ${pattern}; the page showed: ${JSON.stringify(await notices(page))}`);
}

export const MAIN_WINDOW_TITLE = 'Dorvalint - Smart Voice to Action';

// A user's click on the element in the main window: the pointer moved onto
// its middle and pressed there, through the X server (the page is drawn from
// the window's top-left corner). Unlike a script's click it can move the
// keyboard focus. Answers the main window's id.
export async function clickLikeAUser(display, page, selector) {
  const found = await run('xdotool', ['search', '--onlyvisible', '--name', `^${MAIN_WINDOW_TITLE}$`], display);
  const main = Number(found.trim().split('\n')[0]);
  const at = await page.evaluate((s) => {
    const r = document.querySelector(s).getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  }, selector);
  await run('xdotool', ['mousemove', '--window', String(main), String(at.x), String(at.y), 'click', '1'], display);
  return main;
}
