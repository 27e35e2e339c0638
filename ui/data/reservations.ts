// Reservations of printed books: a patron's reserve and cancel.

import type { OwnReservation } from './books';
import { api, type Requester } from './client';

export interface ReserveAnswer {
  message: string;
  data: OwnReservation;
}

export function reserveBook(bookId: number, client: Requester = api): Promise<ReserveAnswer> {
  return client.post<ReserveAnswer>(`/books/${encodeURIComponent(String(bookId))}/reserve`);
}

export function cancelReservation(id: number, client: Requester = api): Promise<{ message: string }> {
  return client.post<{ message: string }>(`/reservations/${encodeURIComponent(String(id))}/cancel`);
}
