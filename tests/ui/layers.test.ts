// @vitest-environment node
// The lint rule that keeps the UI's imports going down: shell → screens → components → data → lib.

import { ESLint, Linter } from 'eslint';
import { resolve } from 'node:path';
import tseslint from 'typescript-eslint';
import { describe, expect, it } from 'vitest';

const eslint = new ESLint({ cwd: resolve(import.meta.dirname, '../..') });

/** What the project's layer rules say about one line of source in the given file. */
async function verdict(file: string, source: string): Promise<string[]> {
  const config = (await eslint.calculateConfigForFile(file)) as { rules?: Linter.RulesRecord } | undefined;
  const rules: Linter.RulesRecord = {};
  for (const name of ['no-restricted-imports', 'no-restricted-syntax']) {
    const setting = config?.rules?.[name];
    if (setting) rules[name] = setting;
  }
  const layerRules: Linter.Config = { languageOptions: { parser: tseslint.parser, sourceType: 'module' }, rules };
  return new Linter().verify(source, layerRules).map((message) => message.ruleId ?? message.message);
}

const refused = ['no-restricted-imports'];

describe('UI layers', () => {
  it.each<[string, string, string[]]>([
    // lib imports nothing above it
    ['ui/lib/format.ts', "import { session } from '../data/session';", refused],
    ['ui/lib/format.ts', "import { toast } from '../components/feedback/feedback';", refused],
    ['ui/lib/format.ts', "export { ROUTES } from '../shell/routes';", refused],
    ['ui/lib/format.ts', "import { iconSvg } from './icons';", []],
    ['ui/lib/icons.ts', "import home from '@phosphor-icons/core/assets/regular/house.svg?raw';", []],
    // data uses lib, never navigation, never anything above
    ['ui/data/session.ts', "import { isStaffRole } from '../lib/format';", []],
    ['ui/data/session.ts', "import { navigate } from '../lib/navigation';", refused],
    ['ui/data/transport/http.ts', "import { ApiResponseError } from '../errors';", []],
    ['ui/data/session.ts', "import type { AppRoot } from '../shell/app-root';", refused],
    ['ui/data/demo.ts', "import '../screens/sign-in/login-page';", refused],
    // components use lib and data, but not the request client or a transport
    ['ui/components/app-cover/app-cover.ts', "import { coverColour } from '../../lib/format';", []],
    ['ui/components/feedback/feedback.ts', "import { errorText } from '../../data/errors';", []],
    ['ui/components/app-book-card/app-book-card.ts', "import '../app-cover/app-cover';", []],
    ['ui/components/app-cover/app-cover.ts', "import { api } from '../../data/client';", refused],
    ['ui/components/app-cover/app-cover.ts', "import { LoginPage } from '../../screens/sign-in/login-page';", refused],
    // screens use components, data modules and lib, not the shell
    ['ui/screens/sign-in/login-page.ts', "import { session } from '../../data/session';", []],
    ['ui/screens/sign-in/login-page.ts', "import '../../components/app-scanner/app-scanner';", []],
    ['ui/screens/sign-in/login-page.ts', "import { navigate } from '../../lib/navigation';", []],
    ['ui/screens/sign-in/login-page.ts', "import { api } from '../../data/client';", refused],
    ['ui/screens/sign-in/login-page.ts', "import { bridgeRequest } from '../../data/transport/bridge';", refused],
    ['ui/screens/sign-in/login-page.ts', "import { signOut } from '../../shell/sign-out';", refused],
    // the shell and the entry point may use everything
    ['ui/shell/app-root.ts', "import { api } from '../data/client';", []],
    ['ui/shell/routes.ts', "const load = () => import('../screens/sign-in/login-page');", []],
    ['ui/main.ts', "import './shell/app-root';", []],
  ])('%s: %s', async (file, source, expected) => {
    expect(await verdict(file, source)).toEqual(expected);
  });

  it('refuses import() up the layers too', async () => {
    expect(await verdict('ui/data/demo.ts', "const screen = () => import('../screens/sign-in/login-page');")).toEqual([
      'no-restricted-syntax',
    ]);
    expect(await verdict('ui/components/app-cover/app-cover.ts', "void import('../../shell/app-root');")).toEqual(['no-restricted-syntax']);
    expect(await verdict('ui/components/app-cover/app-cover.ts', "void import('../app-book-card/app-book-card');")).toEqual([]);
  });
});
