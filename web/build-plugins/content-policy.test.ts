// The content policy each built page carries: its own inline script and style
// elements by their hashes, nothing else inline, the tag ahead of them all.
import { describe, expect, it } from 'vitest';
import { contentPolicy, withContentPolicy } from './content-policy';

const REST = "; img-src 'self' data:; media-src 'self' data: blob:; connect-src 'self'; base-uri 'none'; form-action 'none'";
// Each one's SHA-256 as `openssl dgst -sha256 -binary | base64` gives it.
const ALERT = "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"; // alert(1)
const B = "'sha256-cf242PFc/kb7xD0Qzhsmd9vvRkc+cWFmbi+k+YvtdKc='"; // b()
const BODY_RULE = "'sha256-4RRUD5P8pi3dilN8FafkfA2ROlYT5BPKNR5JNLIy68o='"; // \n  body { margin: 0 }\n

describe('contentPolicy', () => {
  it.each([
    {
      what: 'a built main page: a loaded script and style sheet only',
      html: '<head><script type="module" crossorigin src="/assets/index.js"></script><link rel="stylesheet" href="/assets/index.css"></head><body></body>',
      scripts: '',
      styles: '',
    },
    {
      what: 'inline scripts and a style in any letter case',
      html: '<head><STYLE>\n  body { margin: 0 }\n</STYLE></head><body><Script>alert(1)</Script><script>b()</script></body>',
      scripts: ` ${ALERT} ${B}`,
      styles: ` ${BODY_RULE}`,
    },
    {
      what: 'line endings as the parser reads them',
      html: '<head><style>\r\n  body { margin: 0 }\r</style></head>',
      scripts: '',
      styles: ` ${BODY_RULE}`,
    },
    {
      what: 'tags that only start alike are no elements of the kind',
      html: '<head><scripts>alert(1)</scripts><styles>b()</styles></head>',
      scripts: '',
      styles: '',
    },
  ])('$what', ({ html, scripts, styles }) => {
    expect(contentPolicy(html)).toBe(`default-src 'none'; script-src 'self'${scripts}; style-src 'self'${styles}${REST}`);
  });
});

describe('withContentPolicy', () => {
  const meta = `<meta http-equiv="Content-Security-Policy" content="${contentPolicy('<script>b()</script>')}">`;

  it.each([
    {
      what: 'after the character set, ahead of every script',
      html: '<!doctype html><html><head lang="en"><meta charset="UTF-8"><script>b()</script></head></html>',
      served: `<!doctype html><html><head lang="en"><meta charset="UTF-8">${meta}<script>b()</script></head></html>`,
    },
    {
      what: 'first in the head without a character set',
      html: '<!doctype html><html><HEAD><title>t</title><script>b()</script></HEAD></html>',
      served: `<!doctype html><html><HEAD>${meta}<title>t</title><script>b()</script></HEAD></html>`,
    },
  ])('$what', ({ html, served }) => {
    expect(withContentPolicy(html)).toBe(served);
  });

  it.each([
    ['<head></head><body><div onclick="go()"></div></body>', 'an inline "onclick" attribute would be refused by the content policy'],
    ['<head></head><body><div style="color: red"></div></body>', 'an inline "style" attribute would be refused by the content policy'],
    ['<body></body>', 'the page has no <head> for its content policy'],
  ])('refuses a page the policy would break: %s', (html, message) => {
    expect(() => withContentPolicy(html)).toThrow(message);
  });

  it("reads no attribute in a script's or style's own text", () => {
    const html = '<head><script>if (a <b style=1) x()</script></head>';
    expect(withContentPolicy(html)).toContain('<script>if (a <b style=1) x()</script>');
  });
});
