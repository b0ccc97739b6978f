// The recording popups' pages in the real program, reached through the
// remote-debugging connection.
import { waitFor } from './app.mjs';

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
