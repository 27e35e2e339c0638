// The navigation items each role gets, and how they split between the tab bar and "More".

export interface NavItem {
  title: string;
  url: string;
  icon: string;
  /** Further address prefixes that also make the item active. */
  also?: string[];
}

const PATRON: NavItem[] = [
  { title: 'Home', url: '/home', icon: 'home-outline' },
  { title: 'eBooks', url: '/catalog', icon: 'library-outline', also: ['/ebook/', '/book/'] },
  { title: 'QR Desk', url: '/desk', icon: 'qr-code-outline' },
  { title: 'My Shelf', url: '/shelf', icon: 'bookmark-outline' },
  { title: 'My Card', url: '/card', icon: 'card-outline' },
];

const LIBRARIAN: NavItem[] = [
  { title: 'Overview', url: '/dashboard', icon: 'bar-chart-outline' },
  { title: 'Catalog', url: '/catalog', icon: 'library-outline', also: ['/ebook/', '/book/'] },
  { title: 'QR Desk', url: '/desk', icon: 'qr-code-outline' },
  { title: 'Loans', url: '/loans', icon: 'document-text-outline' },
  { title: 'Reservations', url: '/reservations', icon: 'time-outline' },
  { title: 'Patrons', url: '/patrons', icon: 'people-outline', also: ['/patrons/'] },
  { title: 'Reports', url: '/reports', icon: 'stats-chart-outline' },
];

const ADMIN: NavItem[] = [...LIBRARIAN, { title: 'Admin', url: '/admin', icon: 'settings-outline' }];

export function navItems(role: string | null | undefined): NavItem[] {
  if (role === 'admin') return ADMIN;
  if (role === 'librarian') return LIBRARIAN;
  return PATRON;
}

export function isActive(item: NavItem, path: string): boolean {
  return [item.url, ...(item.also ?? [])].some((prefix) => path.startsWith(prefix));
}

/** At most five tabs: with more items, the first four and a "More" sheet for the rest. */
export function splitTabs(items: NavItem[]): { tabs: NavItem[]; more: NavItem[] } {
  if (items.length <= 5) return { tabs: items, more: [] };
  return { tabs: items.slice(0, 4), more: items.slice(4) };
}

/** The frame hides on the sign-in screen and the reader (whole path segments only). */
export function frameHiddenOn(path: string): boolean {
  return /^\/(login|read)(\/|$)/.test(path);
}
