// Runs before every test file. The DOM matchers are there for every file;
// files that run in jsdom (`// @vitest-environment jsdom`) also get each
// test's rendered views removed after it.
import '@testing-library/jest-dom/vitest';
import { afterEach } from 'vitest';

if (typeof document !== 'undefined') {
  const { cleanup } = await import('@testing-library/react');
  afterEach(cleanup);
}
