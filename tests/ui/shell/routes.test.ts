import { describe, expect, it } from 'vitest';
import { frameHiddenOn, isActive, navItems, splitTabs } from '../../../ui/shell/nav';
import { guardRedirect, ROUTES, settle, type Guard, type Role } from '../../../ui/shell/routes';

describe('guards', () => {
  const roles: (Role | null)[] = [null, 'patron', 'librarian', 'admin'];
  it.each<[Guard, (string | null)[]]>([
    ['signedIn', ['/login', null, null, null]],
    ['staff', ['/login', '/home', null, null]],
    ['admin', ['/login', '/home', '/dashboard', null]],
    ['patronHome', ['/login', null, '/dashboard', '/dashboard']],
    ['signInPage', [null, '/home', '/dashboard', '/dashboard']],
  ])('%s sends signed out, patron, librarian, admin to %j', (guard, expected) => {
    expect(roles.map((role) => guardRedirect(guard, role))).toEqual(expected);
  });
});

describe('where an address lands', () => {
  it.each<[string, Role | null, string, string]>([
    ['/dashboard', 'patron', '/home', 'home-page'],
    ['/admin', 'librarian', '/dashboard', 'dashboard-page'],
    ['/home', 'admin', '/dashboard', 'dashboard-page'],
    ['/read/5', null, '/login', 'login-page'],
    ['/login', 'patron', '/home', 'home-page'],
    ['/nowhere', 'librarian', '/dashboard', 'dashboard-page'],
    ['/nowhere', null, '/login', 'login-page'],
    ['/', 'patron', '/home', 'home-page'],
    ['/patrons/7', 'librarian', '/patrons/7', 'patron-detail-page'],
    ['/patrons/7/extra', 'librarian', '/dashboard', 'dashboard-page'],
    ['/book/3/', 'patron', '/book/3/', 'book-detail-page'],
  ])('%s as %s lands on %s', (address, role, landing, screen) => {
    const { address: final, match } = settle(address, role);
    expect(final).toBe(landing);
    expect(match.route.screen).toBe(screen);
  });

  it('hands path and query parameters to the screen', () => {
    const { match } = settle('/read/12?page=4', 'patron');
    expect(match.inputs).toEqual({ id: '12', page: '4' });
  });
});

describe('navigation items', () => {
  const titles = (role: string) => navItems(role).map((item) => item.title);

  it('gives each role its destinations', () => {
    expect(titles('patron')).toEqual(['Home', 'eBooks', 'QR Desk', 'My Shelf', 'My Card']);
    expect(titles('librarian')).toEqual(['Overview', 'Catalog', 'QR Desk', 'Loans', 'Reservations', 'Patrons', 'Reports']);
    expect(titles('admin')).toEqual([...titles('librarian'), 'Admin']);
  });

  it('puts patrons on five tabs and staff on four and "More"', () => {
    expect(splitTabs(navItems('patron'))).toMatchObject({ more: [] });
    expect(splitTabs(navItems('patron')).tabs).toHaveLength(5);
    const staff = splitTabs(navItems('librarian'));
    expect(staff.tabs.map((item) => item.title)).toEqual(['Overview', 'Catalog', 'QR Desk', 'Loans']);
    expect(staff.more.map((item) => item.title)).toEqual(['Reservations', 'Patrons', 'Reports']);
    expect(splitTabs(navItems('admin')).more.map((item) => item.title)).toEqual(['Reservations', 'Patrons', 'Reports', 'Admin']);
  });

  it.each([
    ['/book/3', 'Catalog'],
    ['/ebook/4', 'Catalog'],
    ['/catalog', 'Catalog'],
    ['/patrons/7', 'Patrons'],
    ['/dashboard', 'Overview'],
  ])('%s marks %s active', (path, title) => {
    expect(
      navItems('librarian')
        .filter((item) => isActive(item, path))
        .map((item) => item.title),
    ).toEqual([title]);
  });

  it.each([
    ['/read/5', true],
    ['/read', true],
    ['/login', true],
    ['/reading', false],
    ['/loginx', false],
    ['/home', false],
  ])('frame hidden on %s: %s', (path, hidden) => {
    expect(frameHiddenOn(path)).toBe(hidden);
  });
});

describe('screen modules', () => {
  it('every route loads an element: its own screen once built, else the placeholder', async () => {
    const { default: PlaceholderPage } = await import('../../../ui/screens/placeholder/placeholder-page');
    for (const route of ROUTES) {
      const module = await route.load();
      expect(typeof module.default, route.pattern).toBe('function');
      expect(module.default, route.pattern).toBe(customElements.get(route.screen) ?? PlaceholderPage);
    }
  });

  it('the sign-in route loads the sign-in screen itself', async () => {
    const route = ROUTES.find((entry) => entry.pattern === '/login');
    const module = await route!.load();
    expect(module.default).toBe(customElements.get('login-page'));
  });
});
