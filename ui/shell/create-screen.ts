// Turns a matched route into its screen element.

import type { Match } from './routes';

/**
 * Loads the route's screen module and makes its element: every screen gets its route's title as
 * `heading` and the address's path and query parameters as properties. A module that cannot be
 * loaded or has no element is an error; nothing stands in for it.
 */
export async function createScreen(match: Match): Promise<HTMLElement> {
  const module = await match.route.load();
  const Screen = (module as Partial<typeof module>).default;
  if (typeof Screen !== 'function') throw new Error(`The screen module for ${match.route.pattern} has no element.`);
  const element = new Screen() as HTMLElement & Record<string, unknown>;
  element.heading = match.route.title;
  for (const [name, value] of Object.entries(match.inputs)) element[name] = value;
  return element;
}
