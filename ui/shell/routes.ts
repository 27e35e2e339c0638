// The route table: which screen each address shows, and the guard that decides who may see it.

export type Guard = 'signedIn' | 'staff' | 'admin' | 'patronHome' | 'signInPage' | 'none';
export type Role = 'patron' | 'librarian' | 'admin';

/** A screen's module: its default export is the screen's element. */
export interface ScreenModule {
  default: CustomElementConstructor;
}

export interface RouteEntry {
  pattern: string;
  /** The screen's name: its element's tag once the screen is built. */
  screen: string;
  title: string;
  guard: Guard;
  /** Loads the screen's module when the route is first shown. */
  load: () => Promise<ScreenModule>;
}

// Screens this build does not have yet show the placeholder, headed with the route's title.
const placeholder = (): Promise<ScreenModule> => import('../screens/placeholder/placeholder-page');
const signIn = (): Promise<ScreenModule> => import('../screens/sign-in/login-page');
const catalog = (): Promise<ScreenModule> => import('../screens/catalog/catalog-page');
const bookDetail = (): Promise<ScreenModule> => import('../screens/book/book-detail-page');
const desk = (): Promise<ScreenModule> => import('../screens/desk/desk-page');
const loans = (): Promise<ScreenModule> => import('../screens/loans/loans-page');
const reservations = (): Promise<ScreenModule> => import('../screens/reservations/reservations-page');

export const ROUTES: RouteEntry[] = [
  { pattern: '/login', screen: 'login-page', title: 'Sign in', guard: 'signInPage', load: signIn },
  { pattern: '/home', screen: 'home-page', title: 'Home', guard: 'patronHome', load: placeholder },
  { pattern: '/catalog', screen: 'catalog-page', title: 'Catalog', guard: 'signedIn', load: catalog },
  { pattern: '/ebook/:id', screen: 'ebook-detail-page', title: 'eBook', guard: 'signedIn', load: placeholder },
  { pattern: '/book/:id', screen: 'book-detail-page', title: 'Book', guard: 'signedIn', load: bookDetail },
  { pattern: '/read/:id', screen: 'reader-page', title: 'Reader', guard: 'signedIn', load: placeholder },
  { pattern: '/desk', screen: 'desk-page', title: 'QR Desk', guard: 'signedIn', load: desk },
  { pattern: '/notifications', screen: 'notifications-page', title: 'Notifications', guard: 'signedIn', load: placeholder },
  { pattern: '/card', screen: 'card-page', title: 'My Card', guard: 'signedIn', load: placeholder },
  { pattern: '/shelf', screen: 'shelf-page', title: 'My Shelf', guard: 'signedIn', load: placeholder },
  { pattern: '/dashboard', screen: 'dashboard-page', title: 'Overview', guard: 'staff', load: placeholder },
  { pattern: '/loans', screen: 'loans-page', title: 'Loans', guard: 'staff', load: loans },
  { pattern: '/reservations', screen: 'reservations-page', title: 'Reservations', guard: 'staff', load: reservations },
  { pattern: '/admin', screen: 'admin-page', title: 'Admin', guard: 'admin', load: placeholder },
  { pattern: '/reports', screen: 'reports-page', title: 'Reports', guard: 'staff', load: placeholder },
  { pattern: '/patrons', screen: 'patrons-page', title: 'Patrons', guard: 'staff', load: placeholder },
  { pattern: '/patrons/:id', screen: 'patron-detail-page', title: 'Patron', guard: 'staff', load: placeholder },
];

/** The signed-in role, or null when signed out. */
export function guardRedirect(guard: Guard, role: Role | null): string | null {
  const staff = role === 'librarian' || role === 'admin';
  switch (guard) {
    case 'none':
      return null;
    case 'signedIn':
      return role ? null : '/login';
    case 'staff':
      if (!role) return '/login';
      return staff ? null : '/home';
    case 'admin':
      if (!role) return '/login';
      if (role === 'admin') return null;
      return staff ? '/dashboard' : '/home';
    case 'patronHome':
      if (!role) return '/login';
      return staff ? '/dashboard' : null;
    case 'signInPage':
      if (!role) return null;
      return staff ? '/dashboard' : '/home';
  }
}

export interface Match {
  route: RouteEntry;
  /** Path parameters and query parameters, by name. */
  inputs: Record<string, string>;
}

function matchPattern(pattern: string, path: string): Record<string, string> | null {
  const want = pattern.split('/');
  const have = path.replace(/\/$/, '').split('/');
  if (want.length !== have.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < want.length; i++) {
    const w = want[i] ?? '';
    const h = have[i] ?? '';
    if (w.startsWith(':')) {
      if (!h) return null;
      try {
        params[w.slice(1)] = decodeURIComponent(h);
      } catch {
        return null;
      }
    } else if (w !== h) {
      return null;
    }
  }
  return params;
}

export type Resolution = { redirect: string } | Match;

/** Finds the screen for an address, following redirects (the empty and unknown ones go to /home). */
export function resolve(address: string, role: Role | null): Resolution {
  const [path = '', search = ''] = address.split('?');
  for (const route of ROUTES) {
    const params = matchPattern(route.pattern, path || '/');
    if (!params) continue;
    const redirect = guardRedirect(route.guard, role);
    if (redirect) return { redirect };
    const inputs: Record<string, string> = Object.fromEntries(new URLSearchParams(search).entries());
    return { route, inputs: { ...inputs, ...params } };
  }
  return { redirect: '/home' };
}

/** Follows redirects until a screen opens (bounded: the table has no cycles, but stay safe). */
export function settle(address: string, role: Role | null): { address: string; match: Match } {
  let current = address;
  for (let hops = 0; hops < 5; hops++) {
    const result = resolve(current, role);
    if ('route' in result) return { address: current, match: result };
    current = result.redirect;
  }
  const fallback = resolve('/login', null) as Match;
  return { address: '/login', match: fallback };
}
