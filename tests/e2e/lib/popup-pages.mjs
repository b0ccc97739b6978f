// The recording popups in the real program: their pages, reached through the
// remote-debugging connection, and their windows on the X screen.
import { waitFor } from './app.mjs';
import { run } from './xserver.mjs';

export const POPUP_TITLE = '^Dorvalint Recording$';

// The shown popup windows with their places on the X screen, from left to right.
export async function shownPopups(display) {
  const ids = (await run('xdotool', ['search', '--onlyvisible', '--name', POPUP_TITLE], display).catch(() => '')).trim().split('\n').filter(Boolean);
  const popups = [];
  for (const id of ids) {
    const g = Object.fromEntries(
      (await run('xdotool', ['getwindowgeometry', '--shell', id], display))
        .trim()
        .split('\n')
        .map((l) => l.split('=')),
    );
    popups.push({ id, x: Number(g.X), y: Number(g.Y), width: Number(g.WIDTH), height: Number(g.HEIGHT) });
  }
  return popups.sort((a, b) => a.x - b.x || a.y - b.y);
}

// Their places without the window ids, to compare.
export const placesOf = (popups) => popups.map(({ id, ...place }) => place);

export function popupPages(app) {
  return app.browser
    .contexts()
    .flatMap((c) => c.pages())
    .filter((p) => p.url().includes('recording-popup.html'));
}

// Resolves once `count` popup pages count (a digit other than 0 on the
// counter) and each has drawn a frame since: then a picture shows them.
export async function popupsPainted(app, count) {
  await waitFor(
    async () => {
      const shown = await Promise.all(
        popupPages(app).map((p) => p.evaluate(() => /[1-9]/.test(document.getElementById('text')?.textContent || '')).catch(() => false)),
      );
      return shown.length === count && shown.every(Boolean);
    },
    10000,
    `${count} popups counting`,
  );
  await Promise.all(popupPages(app).map((p) => p.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))))));
}
