import js from '@eslint/js';
import tseslint from 'typescript-eslint';

// The UI's layers, top to bottom: shell → screens → components → data → lib. Imports only go down
// (a layer may skip the ones below it); screens and components reach the service through the
// typed resource modules, never through the request client or a transport; data never navigates.
const UP = {
  lib: ['data', 'components', 'screens', 'shell'],
  data: ['components', 'screens', 'shell'],
  components: ['screens', 'shell'],
  screens: ['shell'],
};
const ENDPOINTS = {
  regex: '(^|/)data/(client|transport/.*)$',
  message: 'Views call the typed modules in ui/data/, not the request client or a transport.',
};
const NAVIGATION = { regex: '(^|/)lib/navigation$', message: 'ui/data/ does not navigate: the session store reports, the shell moves.' };
const EXTRA = { data: [NAVIGATION], components: [ENDPOINTS], screens: [ENDPOINTS] };

const layers = Object.entries(UP).map(([layer, above]) => {
  const message = `ui/${layer}/ may not import from ${above.map((name) => `ui/${name}/`).join(', ')}: imports go down only (shell → screens → components → data → lib).`;
  return {
    files: [`ui/${layer}/**`],
    rules: {
      'no-restricted-imports': ['error', { patterns: [{ regex: `(^|/)(${above.join('|')})(/|$)`, message }, ...(EXTRA[layer] ?? [])] }],
      // import() too; "." stands for the path's "/", which the selector's regex cannot hold.
      'no-restricted-syntax': ['error', { selector: `ImportExpression[source.value=/^(\\.\\.?.)+(${above.join('|')})(.|$)/]`, message }],
    },
  };
});

export default tseslint.config(
  { ignores: ['dist/', 'node_modules/', 'build*/', 'service/', 'server/', 'host/', 'tests/host/', 'tests/e2e/', 'bench/', 'scripts/'] },
  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  {
    languageOptions: { parserOptions: { projectService: true, tsconfigRootDir: import.meta.dirname } },
    rules: {
      '@typescript-eslint/no-floating-promises': 'error',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_' }],
    },
  },
  ...layers,
  { files: ['tests/ui/**'], rules: { '@typescript-eslint/require-await': 'off' } },
  { files: ['eslint.config.js'], ...tseslint.configs.disableTypeChecked },
);
