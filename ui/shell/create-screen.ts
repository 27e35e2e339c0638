// Turns a matched route into its screen element.

import type { Match, RouteEntry, ScreenModule } from './routes';

type Loader = RouteEntry['load'];

/** Screen modules already loaded, by loader: a move to one of them needs no wait. */
const loaded = new Map<Loader, ScreenModule>();

async function load(loader: Loader): Promise<ScreenModule> {
  const module = await loader();
  loaded.set(loader, module);
  return module;
}

/**
 * Makes the screen element from its module: every screen gets its route's title as `heading` and
 * the address's path and query parameters as properties. A module without an element is an
 * error; nothing stands in for it.
 */
function make(module: ScreenModule, match: Match): HTMLElement {
  const Screen = (module as Partial<ScreenModule>).default;
  if (typeof Screen !== 'function') throw new Error(`The screen module for ${match.route.pattern} has no element.`);
  const element = new Screen() as HTMLElement & Record<string, unknown>;
  element.heading = match.route.title;
  for (const [name, value] of Object.entries(match.inputs)) element[name] = value;
  return element;
}

/** The screen at once when its module is loaded already, else null. */
export function createLoadedScreen(match: Match): HTMLElement | null {
  const module = loaded.get(match.route.load);
  return module ? make(module, match) : null;
}

/** Loads the route's screen module (a module that cannot be loaded is an error) and makes the screen. */
export async function createScreen(match: Match): Promise<HTMLElement> {
  return make(await load(match.route.load), match);
}

/**
 * Loads every route's screen module in the background once the first screen is up, so that later
 * moves show their screen together with the new address, as with screens bundled in. A module
 * that fails here fails again, visibly, when its route is shown.
 */
export function preloadScreens(routes: readonly RouteEntry[]): void {
  for (const loader of new Set(routes.map((route) => route.load))) {
    if (!loaded.has(loader)) load(loader).catch(() => undefined);
  }
}
