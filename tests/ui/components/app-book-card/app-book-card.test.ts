import { describe, expect, it } from 'vitest';
import { cardByline, cardLink, cardPill, type CardItem } from '../../../../ui/components/app-book-card/app-book-card';

describe('book card', () => {
  const book = (available: number): CardItem => ({ id: 3, kind: 'book', title: 'Noli', available_count: available });
  const ebook = (extra: Partial<CardItem>): CardItem => ({ id: 4, kind: 'ebook', title: 'Noli', ...extra });

  it.each<[string, CardItem, boolean, string, string]>([
    ['a book with free copies', book(2), false, 'ok', '2 available'],
    ['a book whose copies are all out or on the hold shelf', book(0), false, 'danger', 'All on loan'],
    ['an e-book with free licences', ebook({ requires_loan: true, available_licenses: 1 }), true, 'ok', '1 to borrow'],
    [
      'an e-book without a free licence, even while reading',
      ebook({ requires_loan: true, available_licenses: 0 }),
      true,
      'warn',
      'Waitlist',
    ],
    ['a tablet-only e-book', ebook({ tablet_only: true }), true, 'info', 'Tablet only'],
    ['an e-book being read', ebook({}), true, 'warn', 'Reading'],
    ['any other e-book', ebook({}), false, 'info', 'eBook'],
  ])('%s', (_name, item, reading, tone, text) => {
    expect(cardPill(item, reading)).toEqual({ tone, text });
  });

  it('links to the right detail screen and reads the byline', () => {
    expect(cardLink(book(1))).toBe('/book/3');
    expect(cardLink(ebook({}))).toBe('/ebook/4');
    expect(cardByline({ id: 1, title: 'x', author: 'Jose Rizal', year: 1887 })).toBe('Jose Rizal · 1887');
    expect(cardByline({ id: 1, title: 'x', author: null, year: null })).toBe('Unknown author');
  });
});
