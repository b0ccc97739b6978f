// Lint rules for the page (web/). Besides the TypeScript and React hooks
// rules, the import rules keep the page's layers one-way: `app` puts the page
// together, each feature is reached only through its index.ts, `lib` knows no
// feature, and no module imports itself back through others.
import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';
import { readdirSync } from 'node:fs';

const SRC = './web/src';
const FEATURES = readdirSync(new URL('web/src/features', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory())
  .map((entry) => entry.name);
const featureIndexes = (except) => FEATURES.filter((f) => f !== except).map((f) => `./${f}/index.ts`);

export default tseslint.config(
  { ignores: ['web/dist/**', 'web/public/**'] },
  {
    files: ['web/**/*.{ts,tsx}'],
    extends: [
      js.configs.recommended,
      tseslint.configs.recommended,
      reactHooks.configs.flat.recommended,
      importX.flatConfigs.recommended,
      importX.flatConfigs.typescript,
    ],
    settings: {
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js'] })],
    },
    rules: {
      // TypeScript itself reports unknown names and imports.
      'no-undef': 'off',
      'import-x/no-unresolved': 'off',
      // Leaving fields out of a copy by destructuring them is how records drop keys.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      'import-x/no-restricted-paths': ['error', {
        zones: [
          {
            target: `${SRC}/lib`, from: [`${SRC}/features`, `${SRC}/app`],
            message: 'lib is below every feature and the app; pass what it needs in as an argument.',
          },
          {
            target: `${SRC}/popup`, from: [`${SRC}/features`, `${SRC}/app`],
            message: 'The recording indicator is a page of its own; it stands alone in its inline script.',
          },
          {
            target: [`${SRC}/app`, `${SRC}/features`, `${SRC}/lib`], from: `${SRC}/popup`,
            message: 'The recording indicator is a page of its own; the main page does not import it.',
          },
          {
            target: `${SRC}/features`, from: `${SRC}/app`,
            message: 'Features do not know the app; the app hands them what they need.',
          },
          ...FEATURES.map((feature) => ({
            target: `${SRC}/features/${feature}`, from: `${SRC}/features`, except: [`./${feature}`, ...featureIndexes(feature)],
            message: 'Another feature is reached only through its index.ts.',
          })),
          ...[`${SRC}/app`, './web/bench'].map((target) => ({
            target, from: `${SRC}/features`, except: featureIndexes(),
            message: 'A feature is reached only through its index.ts.',
          })),
        ],
      }],
    },
  },
);
