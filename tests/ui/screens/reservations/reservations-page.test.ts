import { describe, expect, it } from 'vitest';
import type { ReservationRecord } from '../../../../ui/data/reservations';
import { reservationPill } from '../../../../ui/screens/reservations/reservations-page';
import { showingText } from '../../../../ui/components/list-toolbar/list-toolbar';

describe('reservation status pill', () => {
  it.each([
    [{ status: 'ready', rank: null, expires_at: '2026-11-08T23:59:59' }, 'ok', 'Ready · until Nov 8'],
    [{ status: 'waiting', rank: 2, expires_at: null }, 'warn', 'Waiting · #2'],
    [{ status: 'fulfilled', rank: null, expires_at: '2026-11-08T23:59:59' }, 'info', 'Collected'],
    [{ status: 'cancelled', rank: null, expires_at: null }, 'info', 'Cancelled'],
    [{ status: 'expired', rank: null, expires_at: '2026-11-02T23:59:59' }, 'danger', 'Not picked up'],
  ] as [Pick<ReservationRecord, 'status' | 'rank' | 'expires_at'>, string, string][])('%j', (reservation, tone, text) => {
    expect(reservationPill(reservation)).toEqual({ tone, text });
  });
});

describe('loans foot line', () => {
  it.each([
    [200, 250, 'Showing 200 of 250. Search to narrow the list.'],
    [15, 15, ''],
    [0, 0, ''],
  ])('%i of %i', (shown, total, text) => expect(showingText(shown, total)).toBe(text));
});
