// The content policy our pages carry: scripts, styles, images and media load,
// and connections go, only to the program's own scheme (images and media also
// from the data: and blob: addresses the page makes itself), so a script that
// got into a page can send nothing anywhere else (no beacon, no image request,
// no fetch) and no frame, plugin, form or base address changes that. The
// engine of this Qt takes no response headers from a custom scheme's handler,
// so the policy is a <meta> tag ahead of every script and style of the page.
// An inline script or style element of the page itself is allowed by its
// SHA-256; nothing else inline runs (no injected element, no handler or style
// attribute, no eval).
import { createHash } from 'node:crypto';
import type { Plugin } from 'vite';

const INLINE_ELEMENT = /<(script|style)\b([^>]*)>([\s\S]*?)<\/\1\s*>/gi;
// Attributes the policy would refuse without a word, leaving the page broken.
const INLINE_ATTRIBUTE = /<[a-z][^>]*\s(on[a-z]+|style)\s*=/i;

// The engine hashes an element's text after the parser has turned every
// line ending into a line feed, as its UTF-8 bytes.
function hashSource(text: string): string {
  const parsed = text.replace(/\r\n?/g, '\n');
  return `'sha256-${createHash('sha256').update(parsed, 'utf8').digest('base64')}'`;
}

export function contentPolicy(html: string): string {
  const hashes: Record<'script' | 'style', string[]> = { script: [], style: [] };
  for (const [, name, attributes, text] of html.matchAll(INLINE_ELEMENT)) {
    const kind = name.toLowerCase() as 'script' | 'style';
    if (kind === 'script' && /\ssrc\s*=/i.test(attributes)) continue;
    hashes[kind].push(hashSource(text));
  }
  const sources = (kind: 'script' | 'style') => ["'self'", ...hashes[kind]].join(' ');
  return [
    "default-src 'none'",
    `script-src ${sources('script')}`,
    `style-src ${sources('style')}`,
    "img-src 'self' data:",
    "media-src 'self' data: blob:",
    "connect-src 'self'",
    "base-uri 'none'",
    "form-action 'none'",
  ].join('; ');
}

// The page with its policy in the head: after the character set's tag when
// there is one (that tag belongs in the first bytes), else first.
export function withContentPolicy(html: string): string {
  const attribute = INLINE_ATTRIBUTE.exec(html.replace(INLINE_ELEMENT, ''));
  if (attribute) throw new Error(`an inline "${attribute[1]}" attribute would be refused by the content policy`);
  const meta = `<meta http-equiv="Content-Security-Policy" content="${contentPolicy(html)}">`;
  const anchor = /<meta\s+charset=[^>]*>/i.exec(html) ?? /<head\b[^>]*>/i.exec(html);
  if (!anchor) throw new Error('the page has no <head> for its content policy');
  const at = anchor.index + anchor[0].length;
  return `${html.slice(0, at)}${meta}${html.slice(at)}`;
}

// Gives every page of the build its policy, once its scripts are in their final place.
export function contentPolicyPlugin(): Plugin {
  return {
    name: 'dorva-content-policy',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        if (file.type !== 'asset' || !file.fileName.endsWith('.html')) continue;
        try {
          file.source = withContentPolicy(String(file.source));
        } catch (error) {
          return this.error(`${file.fileName}: ${(error as Error).message}`);
        }
      }
    },
  };
}
