import { describe, expect, it, vi } from 'vitest';
import PlaceholderPage from '../../../ui/screens/placeholder/placeholder-page';
import { createLoadedScreen, createScreen, preloadScreens } from '../../../ui/shell/create-screen';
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

describe('screens already loaded', () => {
  it('are made at once, without waiting, once their module has loaded', async () => {
    const load = vi.fn(async () => ({ default: PlaceholderPage }));
    expect(createLoadedScreen(matchOf(load))).toBeNull();
    await createScreen(matchOf(load));
    const element = createLoadedScreen(matchOf(load, { id: '3' }));
    expect(element).toBeInstanceOf(PlaceholderPage);
    expect(element).toMatchObject({ heading: 'Reader', id: '3' });
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('are preloaded once per module, and a module that fails is left to fail when shown', async () => {
    const shared = vi.fn(async () => ({ default: PlaceholderPage }));
    const broken = vi.fn(() => Promise.reject(new Error('Failed to fetch dynamically imported module')));
    const routes = [matchOf(shared).route, matchOf(shared).route, matchOf(broken).route];
    preloadScreens(routes);
    await vi.waitFor(() => expect(createLoadedScreen(matchOf(shared))).not.toBeNull());
    expect(shared).toHaveBeenCalledTimes(1);
    expect(broken).toHaveBeenCalledTimes(1);
    expect(createLoadedScreen(matchOf(broken))).toBeNull();
    await expect(createScreen(matchOf(broken))).rejects.toThrow('Failed to fetch dynamically imported module');
  });
});
