// Printed books: the catalogue search, one book with its copies, the book form's writes and the
// ISBN look-up through the library's outside catalogue service.

import { api, type Requester } from './client';
import type { Page } from './paging';

export interface Copy {
  id: number;
  accession_number: string;
  code: string;
  condition: string | null;
  withdrawn: boolean;
  on_loan: boolean;
  due_at: string | null;
}

export interface Book {
  id: number;
  kind: 'book';
  title: string;
  author: string | null;
  subject: string | null;
  call_number: string | null;
  isbn: string | null;
  publisher: string | null;
  year: number | null;
  shelf_location: string | null;
  cover_url: string | null;
  description: string | null;
  copies_count: number;
  available_count: number;
  held_count: number;
  waiting_count: number;
  copies?: Copy[];
  created_at: string | null;
}

/** The viewer's own open loan of a copy (only the fields the book screen reads). */
export interface OwnLoan {
  id: number;
  due_at: string;
}

export interface OwnReservation {
  id: number;
  /** "waiting" or "ready". */
  status: string;
  rank: number | null;
  expires_at: string | null;
}

export interface BookDetails {
  data: Book & { copies: Copy[] };
  my_loan: OwnLoan | null;
  my_reservation: OwnReservation | null;
  loan_days: number;
  pickup_days: number;
}

/** What the book form sends; `copies` only counts for a new book. */
export interface BookFields {
  isbn: string;
  title: string;
  author: string;
  subject: string;
  call_number: string;
  shelf_location: string;
  publisher: string;
  year: number | null;
  cover_url: string | null;
  description: string;
  copies?: number;
}

export interface IsbnDetails {
  title: string | null;
  author: string | null;
  subject: string | null;
  publisher: string | null;
  year: number | null;
  isbn: string;
  cover_url: string | null;
  call_number: string | null;
  shelf_location: string | null;
}

export interface BookSearch {
  q?: string;
  page?: number;
  per_page?: number;
}

const path = (id: number | string): string => `/books/${encodeURIComponent(String(id))}`;

export function searchBooks(search: BookSearch, client: Requester = api): Promise<Page<Book>> {
  return client.get<Page<Book>>('/books', { q: search.q?.trim(), page: search.page, per_page: search.per_page });
}

export function getBook(id: number | string, client: Requester = api): Promise<BookDetails> {
  return client.get<BookDetails>(path(id));
}

export function createBook(fields: BookFields, client: Requester = api): Promise<BookDetails> {
  return client.post<BookDetails>('/books', { ...fields });
}

export function updateBook(id: number, fields: BookFields, client: Requester = api): Promise<BookDetails> {
  return client.put<BookDetails>(path(id), { ...fields });
}

export function deleteBook(id: number, client: Requester = api): Promise<{ ok: boolean }> {
  return client.delete<{ ok: boolean }>(path(id));
}

export function addCopies(id: number, count: number, client: Requester = api): Promise<BookDetails> {
  return client.post<BookDetails>(`${path(id)}/copies`, { count });
}

export interface CopyChange {
  accession_number?: string;
  condition?: string;
  withdrawn?: boolean;
}

export function changeCopy(copyId: number, change: CopyChange, client: Requester = api): Promise<BookDetails> {
  return client.put<BookDetails>(`/copies/${encodeURIComponent(String(copyId))}`, { ...change });
}

export async function lookupIsbn(isbn: string, client: Requester = api): Promise<IsbnDetails> {
  return (await client.get<{ data: IsbnDetails }>(`/lookup/isbn/${encodeURIComponent(isbn)}`)).data;
}
