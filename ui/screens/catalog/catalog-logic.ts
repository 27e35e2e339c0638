// The catalogue's rules apart from the element: tabs, search keys, the requests each tab sends and
// the lines it shows.

import type { EbookSearch } from '../../data/ebooks';
import type { BookSearch } from '../../data/books';
import type { Tone } from '../../lib/format';

export type Tab = 'holdings' | 'online' | 'print';
export const TABS: { tab: Tab; label: string }[] = [
  { tab: 'holdings', label: 'eBook holdings' },
  { tab: 'online', label: 'Search online' },
  { tab: 'print', label: 'Print books' },
];

export function tabFrom(value: string | null | undefined): Tab {
  return value === 'online' || value === 'print' ? value : 'holdings';
}

export interface SearchKey {
  value: string;
  label: string;
}

export const HOLDINGS_KEYS: SearchKey[] = [
  { value: 'all', label: 'All Fields' },
  { value: 'title', label: 'Title' },
  { value: 'author', label: 'Author' },
  { value: 'subject', label: 'Subject' },
  { value: 'call', label: 'Call Number' },
  { value: 'isbn', label: 'ISBN' },
];
/** Online sources know no call numbers. */
export const ONLINE_KEYS: SearchKey[] = HOLDINGS_KEYS.filter((key) => key.value !== 'call');

/** One page of the tiles; the count line still gives the whole total. */
export const PAGE_SIZE = 100;
export const TYPING_WAIT_MS = 300;
export const ANY_TYPE = 'All';

export interface Header {
  eyebrow: string;
  title: string;
  text: string;
}

export function headerFor(tab: Tab, staff: boolean, googleOffered: boolean): Header {
  const eyebrow = staff ? 'Catalog' : 'eBook Holdings';
  if (tab === 'online') {
    return {
      eyebrow,
      title: 'Search free eBooks online',
      text: `Free, public-domain eBooks from Open Library${googleOffered ? ' and Google Books' : ''}, read right here on the tablet.`,
    };
  }
  if (tab === 'print') {
    return {
      eyebrow,
      title: 'Print books',
      text: 'Physical books on the shelves. Borrow one by scanning the QR label inside its cover at the QR Desk.',
    };
  }
  return {
    eyebrow,
    title: 'Find an eBook',
    text: 'Every title here is an eBook you read on the tablet. Physical books are borrowed by scanning their QR label at the QR Desk.',
  };
}

const plural = (n: number, one: string, many: string): string => `${n} ${n === 1 ? one : many}`;

export function holdingsCountLine(total: number, lastQuery: string): string {
  return plural(total, 'result', 'results') + (lastQuery ? ` for “${lastQuery}”` : '');
}

export function printCountLine(total: number): string {
  return plural(total, 'title', 'titles');
}

export function onlineCountLine(n: number): string {
  return plural(n, 'free eBook found', 'free eBooks found');
}

export function otherCountLine(n: number): string {
  return plural(n, 'match', 'matches');
}

export function holdingsSearch(q: string, by: string, type: string, page: number): EbookSearch {
  return { q: q.trim(), by, type, page, per_page: PAGE_SIZE };
}

export function printSearch(q: string, page: number): BookSearch {
  return { q: q.trim(), page, per_page: PAGE_SIZE };
}

/** The online search needs at least two characters. */
export function onlineReady(q: string): boolean {
  return q.trim().length >= 2;
}

export interface Access {
  tone: Tone;
  text: string;
  /** "Preview" opens the title in the reader; "Details" shows the record. */
  action: 'Preview' | 'Details';
}

export function accessOf(access: string): Access {
  if (access === 'preview') return { tone: 'ok', text: 'Preview · some pages', action: 'Preview' };
  if (access === 'borrow') return { tone: 'warn', text: 'Under copyright', action: 'Details' };
  return { tone: 'info', text: 'Record only · no digital copy', action: 'Details' };
}

/** "Page 2 of 5", or null when everything fits on one page. */
export function pageLine(page: number, lastPage: number): string | null {
  return lastPage > 1 ? `Page ${page} of ${lastPage}` : null;
}
