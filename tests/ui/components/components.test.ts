import { describe, expect, it } from 'vitest';
import { chipDetail, numberLooksRight } from '../../../ui/screens/sign-in/login-page';
import { cardByline, cardLink, cardPill, type CardItem } from '../../../ui/components/app-book-card/app-book-card';
import { coverBackground, coverTypeLine } from '../../../ui/components/app-cover/app-cover';
import { RepeatFilter, REPEAT_WINDOW_MS } from '../../../ui/components/app-scanner/app-scanner';
import { coverColour } from '../../../ui/lib/format';

describe('book card', () => {
  const book = (available: number): CardItem => ({ id: 3, kind: 'book', title: 'Noli', available_count: available });
  const ebook = (extra: Partial<CardItem>): CardItem => ({ id: 4, kind: 'ebook', title: 'Noli', ...extra });

  it.each<[string, CardItem, boolean, string, string]>([
    ['a book with free copies', book(2), false, 'ok', '2 available'],
    ['a book whose copies are all out or on the hold shelf', book(0), false, 'danger', 'All on loan'],
    ['an e-book with free licences', ebook({ requires_loan: true, available_licenses: 1 }), true, 'ok', '1 to borrow'],
    ['an e-book without a free licence, even while reading', ebook({ requires_loan: true, available_licenses: 0 }), true, 'warn', 'Waitlist'],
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

describe('generated cover', () => {
  it('colours by title and author, and names the material', () => {
    expect(coverBackground({ title: 'Noli', author: 'Rizal' })).toBe(coverColour('NoliRizal'));
    expect(coverBackground({ title: 'Noli', author: null })).toBe(coverColour('Noli'));
    expect(coverTypeLine({ title: 'x', material_type: 'Fiction' }, 'Preview')).toBe('Preview');
    expect(coverTypeLine({ title: 'x', material_type: 'Fiction' })).toBe('Fiction');
    expect(coverTypeLine({ title: 'x' })).toBe('Print book');
  });
});

describe('scanner repeats', () => {
  it('reports the same code once within three seconds and again after', () => {
    const filter = new RepeatFilter();
    expect(filter.accept('TW-000001', 1000)).toBe(true);
    expect(filter.accept('TW-000001', 1000 + REPEAT_WINDOW_MS - 1)).toBe(false);
    expect(filter.accept('TW-000002', 1500)).toBe(true);
    expect(filter.accept('TW-000001', 1600)).toBe(true);
    expect(filter.accept('TW-000001', 1600 + REPEAT_WINDOW_MS)).toBe(true);
  });
});

describe('sign-in format check', () => {
  it.each([
    ['VELM2023-01458', true],
    ['VELM2026-00003.Zk3_sig-nature', true],
    ['ABC', false],
    ['ABCD', true],
    ['VELM 2026', false],
    ['A'.repeat(33), false],
    ['.', false],
    ['', false],
  ])('%s passes: %s', (entry, ok) => {
    expect(numberLooksRight(entry)).toBe(ok);
  });

  it.each([
    [{ library_number: 'L1', name: 'Admin', role: 'admin', category: null }, 'Admin · Administrator (password)'],
    [{ library_number: 'L2', name: 'Lib', role: 'librarian', category: null }, 'Lib · Librarian (password)'],
    [{ library_number: 'V3', name: 'Ana', role: 'patron', category: 'Student' }, 'Ana · Student'],
    [{ library_number: 'V4', name: 'Ben', role: 'patron', category: null }, 'Ben'],
  ])('chip line for %j', (card, text) => {
    expect(chipDetail(card)).toBe(text);
  });
});
