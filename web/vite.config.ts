import { defineConfig } from 'vitest/config';
import { contentPolicyPlugin } from './build-plugins/content-policy.ts';
import { inlinePopupScript, POPUP_PAGE } from './build-plugins/inline-popup-script.ts';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root,
  base: '/',
  // The policy last: it hashes the popup's script where the inlining put it.
  plugins: [inlinePopupScript(), contentPolicyPlugin()],
  // The desktop shell's web engine is Chromium 102.
  build: {
    target: 'chrome102',
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // Chromium 102 preloads modules itself; the polyfill would be a module both pages share.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      input: { index: `${root}index.html`, popup: `${root}${POPUP_PAGE}` },
    },
  },
  oxc: { jsx: { runtime: 'automatic' } },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx', 'build-plugins/**/*.test.ts'],
    // Services are tested in node; a view's test file asks for jsdom itself.
    environment: 'node',
    setupFiles: ['src/lib/testing/setup.ts'],
  },
});
