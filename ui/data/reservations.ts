// Reservations of printed books: the record, a patron's reserve, the staff list and cancelling.

import type { OwnReservation } from './books';
import { api, type Requester } from './client';
import { listQuery, type ListFilter, type Page } from './paging';

export type ReservationStatus = 'waiting' | 'ready' | 'fulfilled' | 'cancelled' | 'expired';

export interface ReservationRecord {
  id: number;
  status: ReservationStatus;
  position: number;
  /** Place in line while waiting, else null. */
  rank: number | null;
  ready_at: string | null;
  expires_at: string | null;
  created_at: string;
  book: {
    id: number;
    title: string;
    author: string | null;
    cover_url: string | null;
    call_number: string | null;
    shelf_location: string | null;
  } | null;
  /** Only in the staff list. */
  patron?: { id: number; name: string; library_number: string };
}

export type ReservationFilterStatus = 'active' | ReservationStatus;

/** The filter chips of the reservations list, in their order. */
export const RESERVATION_FILTERS: readonly { status: ReservationFilterStatus; label: string }[] = [
  { status: 'active', label: 'Open' },
  { status: 'ready', label: 'Ready' },
  { status: 'waiting', label: 'Waiting' },
  { status: 'fulfilled', label: 'Collected' },
  { status: 'cancelled', label: 'Cancelled' },
  { status: 'expired', label: 'Expired' },
];

/** Only open reservations can still be cancelled. */
export function isOpenReservation(reservation: Pick<ReservationRecord, 'status'>): boolean {
  return reservation.status === 'waiting' || reservation.status === 'ready';
}

export interface ReserveAnswer {
  message: string;
  data: OwnReservation;
}

export function reserveBook(bookId: number, client: Requester = api): Promise<ReserveAnswer> {
  return client.post<ReserveAnswer>(`/books/${encodeURIComponent(String(bookId))}/reserve`);
}

export function listReservations(filter: ListFilter, client: Requester = api): Promise<Page<ReservationRecord>> {
  return client.get<Page<ReservationRecord>>('/reservations', listQuery(filter));
}

export function cancelReservation(id: number, client: Requester = api): Promise<{ message: string; data: ReservationRecord }> {
  return client.post<{ message: string; data: ReservationRecord }>(`/reservations/${encodeURIComponent(String(id))}/cancel`);
}
