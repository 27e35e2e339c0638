import { describe, expect, it } from 'vitest';
import {
  badgeText,
  countWithNoun,
  coverColour,
  COVER_PALETTE,
  formatDate,
  formatDateTime,
  formatShortDate,
  greeting,
  initialOf,
  loanState,
  money,
  relativeDay,
  roleLabel,
  sourceLabel,
  titleHash,
} from '../../../ui/lib/format';

const NOW = new Date(2026, 10, 5, 10, 0, 0); // Nov 5, 2026, 10:00 local

describe('dates', () => {
  it.each([
    ['2026-11-05', 'Nov 5, 2026', 'Nov 5, 2026, 12:00 AM', 'Nov 5'],
    ['2026-11-05 15:07:09', 'Nov 5, 2026', 'Nov 5, 2026, 3:07 PM', 'Nov 5'],
    ['2026-01-31T12:30:00', 'Jan 31, 2026', 'Jan 31, 2026, 12:30 PM', 'Jan 31'],
    [new Date(2026, 11, 24, 23, 5), 'Dec 24, 2026', 'Dec 24, 2026, 11:05 PM', 'Dec 24'],
    [null, '—', '—', '—'],
    [undefined, '—', '—', '—'],
    ['', '—', '—', '—'],
  ])('%s reads as %s / %s / %s', (input, date, dateTime, short) => {
    expect(formatDate(input)).toBe(date);
    expect(formatDateTime(input)).toBe(dateTime);
    expect(formatShortDate(input)).toBe(short);
  });

  it('reads a date-only text as local midnight, not UTC', () => {
    expect(formatDateTime('2026-03-01')).toBe('Mar 1, 2026, 12:00 AM');
  });

  it.each([
    ['2026-11-05 08:00:00', 'Today'],
    ['2026-11-04', 'Yesterday'],
    ['2026-11-04 23:59:00', 'Yesterday'],
    ['2026-11-03', 'Nov 3'],
    ['2026-11-06', 'Nov 6'],
  ])('relative day of %s is %s', (input, text) => {
    expect(relativeDay(input, NOW)).toBe(text);
  });
});

describe('loan state pill', () => {
  it.each([
    [{ returned_at: '2026-11-02T09:00:00', due_at: '2026-11-01' }, 'ok', 'Returned Nov 2'],
    [{ returned_at: null, due_at: '2026-11-04' }, 'danger', 'Past due (1 day)'],
    [{ returned_at: null, due_at: '2026-10-31' }, 'danger', 'Past due (5 days)'],
    [{ returned_at: null, due_at: '2026-11-05' }, 'warn', 'Due today'],
    [{ returned_at: null, due_at: '2026-11-06' }, 'warn', 'Due in 1 day'],
    [{ returned_at: null, due_at: '2026-11-07' }, 'warn', 'Due in 2 days'],
    [{ returned_at: null, due_at: '2026-11-08' }, 'ok', 'Due Nov 8'],
  ])('%j is %s "%s"', (loan, tone, text) => {
    expect(loanState(loan, NOW)).toEqual({ tone, text });
  });
});

describe('numbers and words', () => {
  it.each([
    [1234.5, undefined, '₱1,234.50'],
    [null, undefined, '₱0.00'],
    [undefined, undefined, '₱0.00'],
    ['12', '$', '$12.00'],
    [0.005, undefined, '₱0.01'],
    [1000000, 'PHP ', 'PHP 1,000,000.00'],
  ])('money(%s, %s) is %s', (amount, symbol, text) => {
    expect(money(amount, symbol)).toBe(text);
  });

  it.each([
    [1, 'book', '1 book'],
    [0, 'book', '0 books'],
    [2, 'eBook', '2 eBooks'],
  ])('count %i %s', (n, word, text) => {
    expect(countWithNoun(n, word)).toBe(text);
  });

  it.each([
    [0, 'Magandang umaga'],
    [11, 'Magandang umaga'],
    [12, 'Magandang hapon'],
    [17, 'Magandang hapon'],
    [18, 'Magandang gabi'],
    [23, 'Magandang gabi'],
  ])('greeting at %i:00', (hour, text) => {
    expect(greeting(hour)).toBe(text);
  });

  it.each([
    ['openlibrary', 'Open Library'],
    ['google', 'Google Books'],
    ['upload', 'Library upload'],
    [null, 'Library upload'],
  ])('source %s', (source, label) => {
    expect(sourceLabel(source)).toBe(label);
  });

  it.each([
    ['admin', 'Administrator'],
    ['librarian', 'Librarian'],
    ['patron', 'Patron'],
    [undefined, 'Patron'],
  ])('role %s', (role, label) => {
    expect(roleLabel(role)).toBe(label);
  });
});

describe('cover colour', () => {
  // An independent reference: the same hash in exact integer arithmetic.
  const reference = (text: string): number => {
    let h = 0n;
    for (let i = 0; i < text.length; i++) h = BigInt.asIntN(32, h * 31n + BigInt(text.charCodeAt(i)));
    return Number(h);
  };

  it.each(['', 'Noli Me Tangere', 'Green Eggs and HamDr. Seuss', 'Ñ ü 漢字', 'A'.repeat(500)])(
    'hash of %s wraps like 32-bit integers',
    (text) => {
      expect(titleHash(text)).toBe(reference(text));
    },
  );

  it('takes entry 2 for the hash -2,147,483,648, whose absolute value does not fit 32 bits', () => {
    const text = 'Gycxe~';
    expect(reference(text)).toBe(-2147483648);
    expect(coverColour(text)).toBe(COVER_PALETTE[2]);
  });

  it('is the entry |h| mod 18 and the same for the same text', () => {
    expect(coverColour('')).toBe(COVER_PALETTE[0]);
    const text = 'Florante at Laura' + 'Francisco Balagtas';
    expect(coverColour(text)).toBe(COVER_PALETTE[Math.abs(reference(text)) % 18]);
    expect(coverColour(text)).toBe(coverColour(text.slice(0)));
  });
});

describe('avatar initial and badge', () => {
  it.each([
    ['Dr. Amelia Cruz', 'A'],
    ['Dr.   Amelia Cruz', 'A'],
    ['Mrs. Rosa Santos', 'R'],
    ['Mr.Jose Rizal', 'J'],
    ['Ms. Lea', 'L'],
    ['Prof. Ben Tan', 'B'],
    ['Drake Lim', 'D'],
    ['', '?'],
    [null, '?'],
    [undefined, '?'],
  ])('initial of %s is %s', (name, initial) => {
    expect(initialOf(name)).toBe(initial);
  });

  it.each([
    [0, null],
    [-1, null],
    [1, '1'],
    [99, '99'],
    [100, '99+'],
    [250, '99+'],
  ])('badge for %i unread', (unread, text) => {
    expect(badgeText(unread)).toBe(text);
  });
});
