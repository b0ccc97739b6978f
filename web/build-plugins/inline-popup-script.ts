import type { Plugin } from 'vite';

export const POPUP_PAGE = 'recording-popup.html';

// The recording indicator stays one self-contained document: its bundled
// script goes into the page as a classic script at the end of the body (so
// the pill is made on the content-loaded event, as a script there would), and
// no file of its own is left in the build.
export function inlinePopupScript(): Plugin {
  return {
    name: 'dorva-inline-popup-script',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      const page = bundle[POPUP_PAGE];
      if (!page || page.type !== 'asset') return this.error(`${POPUP_PAGE} is missing from the build`);
      let html = String(page.source);
      const tag = /[ \t]*<script type="module"[^>]*\ssrc="\/([^"]+)"><\/script>\n?/;
      const found = tag.exec(html);
      const chunk = found && bundle[found[1]];
      if (!found || !chunk || chunk.type !== 'chunk') return this.error(`${POPUP_PAGE} has no script of its own`);
      if (chunk.imports.length || chunk.dynamicImports.length || chunk.exports.length || chunk.viteMetadata?.importedCss.size) {
        return this.error(`${POPUP_PAGE}'s script must stand alone: no shared modules, exports or style imports`);
      }
      if (/<\/script|<!--|import\.meta/i.test(chunk.code)) return this.error(`${POPUP_PAGE}'s script cannot be put inline as it is`);
      html = html.replace(tag, '');
      const script = `  <script>\n(function () {\n'use strict';\n${chunk.code.trimEnd()}\n})();\n  </script>\n`;
      html = html.replace('</body>', `${script}</body>`);
      page.source = html;
      delete bundle[found[1]];
    },
  };
}
