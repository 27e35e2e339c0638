import { describe, expect, it } from 'vitest';
import type { BookDetails, Copy } from '../../../../ui/data/books';
import {
  actionsFor,
  copiesAddedText,
  copyCount,
  copyPill,
  holdLine,
  renumberTo,
  reservationBox,
} from '../../../../ui/screens/book/book-logic';

type Viewer = Pick<BookDetails, 'data' | 'my_loan' | 'my_reservation'>;
const viewer = (available: number, change: Partial<Viewer> = {}): Viewer => ({
  data: { available_count: available } as BookDetails['data'],
  my_loan: null,
  my_reservation: null,
  ...change,
});
const ready = { id: 1, status: 'ready', rank: null, expires_at: '2026-11-08T23:59:59' };
const waiting = { id: 2, status: 'waiting', rank: 3, expires_at: null };

describe('what the viewer may do', () => {
  it.each<[string, Viewer, boolean, ReturnType<typeof actionsFor>]>([
    [
      'a patron when a copy is free',
      viewer(2),
      false,
      { dueDate: null, borrowEnabled: true, reserveLabel: 'Reserve & hold for pickup', allOut: false },
    ],
    ['a patron when none is free', viewer(0), false, { dueDate: null, borrowEnabled: false, reserveLabel: 'Join the queue', allOut: true }],
    [
      'a patron whose reservation is ready, with 0 available',
      viewer(0, { my_reservation: ready }),
      false,
      { dueDate: null, borrowEnabled: true, reserveLabel: null, allOut: false },
    ],
    [
      'a patron waiting in line',
      viewer(0, { my_reservation: waiting }),
      false,
      { dueDate: null, borrowEnabled: false, reserveLabel: null, allOut: false },
    ],
    [
      'a patron with the book on loan',
      viewer(1, { my_loan: { id: 9, due_at: '2026-11-04' } }),
      false,
      { dueDate: 'Nov 4, 2026', borrowEnabled: false, reserveLabel: null, allOut: false },
    ],
    ['a librarian when none is free', viewer(0), true, { dueDate: null, borrowEnabled: false, reserveLabel: null, allOut: true }],
  ])('%s', (_name, details, staff, want) => {
    expect(actionsFor(details, staff)).toEqual(want);
  });
});

describe('reservation box and hold line', () => {
  it('tells a ready reservation from a waiting one', () => {
    expect(reservationBox(ready)).toEqual({
      title: 'Ready for pickup',
      text: 'A copy is on the hold shelf for you until Nov 8, 2026. Show your card at the QR Desk.',
    });
    expect(reservationBox(waiting).title).toBe("Reserved · you're #3 in line");
  });

  it.each([
    [0, 0, null],
    [1, 0, '1 on the hold shelf for reservations.'],
    [0, 1, '1 person waiting.'],
    [2, 3, '2 on the hold shelf for reservations. 3 people waiting.'],
  ])('held %i, waiting %i', (held, waitingCount, line) => {
    expect(holdLine(held, waitingCount)).toBe(line);
  });
});

describe('copies', () => {
  const copy = (change: Partial<Copy>): Copy => ({
    id: 1,
    accession_number: '000001',
    code: 'TW-000001',
    condition: null,
    withdrawn: false,
    on_loan: false,
    due_at: null,
    ...change,
  });

  it.each<[string, Partial<Copy>, string, string]>([
    ['on the shelf', {}, 'ok', 'On shelf'],
    ['on loan', { on_loan: true, due_at: '2026-10-31' }, 'warn', 'On loan · due Oct 31, 2026'],
    ['withdrawn', { withdrawn: true }, 'info', 'Withdrawn'],
  ])('%s', (_name, change, tone, text) => {
    expect(copyPill(copy(change))).toEqual({ tone, text });
  });

  it.each([
    [null, null],
    ['', null],
    ['0', null],
    ['2.5', null],
    ['-1', null],
    ['abc', null],
    ['1', 1],
    [' 3 ', 3],
  ])('adding %j copies sends %j', (entry, n) => {
    expect(copyCount(entry)).toBe(n);
  });

  it('words the toast for one or many', () => {
    expect(copiesAddedText(1)).toBe('1 copy added');
    expect(copiesAddedText(4)).toBe('4 copies added');
  });

  it.each([
    [null, 'AB-12', null],
    ['', 'AB-12', null],
    ['  ab-12 ', 'AB-12', null],
    [' 2026-0001 ', 'AB-12', '2026-0001'],
    ['x_1', 'AB-12', 'x_1'],
  ])('renumbering to %j from %s sends %j', (entry, current, sent) => {
    expect(renumberTo(entry, current)).toBe(sent);
  });
});
