import { describe, expect, it } from 'vitest';
import PlaceholderPage from '../../../ui/screens/placeholder/placeholder-page';
import { createScreen } from '../../../ui/shell/create-screen';
import type { Match, RouteEntry, ScreenModule } from '../../../ui/shell/routes';

function matchOf(load: RouteEntry['load'], inputs: Record<string, string> = {}): Match {
  return { route: { pattern: '/read/:id', screen: 'reader-page', title: 'Reader', guard: 'signedIn', load }, inputs };
}

describe('making a screen', () => {
  it('gives the screen its title and the address parameters', async () => {
    const element = await createScreen(matchOf(async () => ({ default: PlaceholderPage }), { id: '12', page: '4' }));
    expect(element).toBeInstanceOf(PlaceholderPage);
    expect(element.localName).toBe('placeholder-page');
    expect((element as PlaceholderPage).heading).toBe('Reader');
    expect(element).toMatchObject({ id: '12', page: '4' });
  });

  it('fails when the screen module cannot be loaded, with nothing standing in', async () => {
    const missing = new Error('Failed to fetch dynamically imported module');
    await expect(createScreen(matchOf(() => Promise.reject(missing)))).rejects.toBe(missing);
  });

  it('fails when the module has no element', async () => {
    const empty = {} as ScreenModule;
    await expect(createScreen(matchOf(async () => empty))).rejects.toThrow('The screen module for /read/:id has no element.');
  });
});
