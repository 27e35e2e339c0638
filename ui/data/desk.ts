// The QR Desk: identify a borrower by card, check and lend a copy, take a copy back.

import type { User } from './auth';
import { api, type Requester } from './client';
import type { LoanRecord } from './loans';

export interface DeskPatron extends User {
  active_loans_count: number;
}

export interface BorrowCheck {
  patron: User;
  copy: { id: number; code: string; accession_number: string };
  book: { id: number; title: string; author: string | null; cover_url: string | null; shelf_location: string | null };
  borrowed_at: string;
  due_at: string;
}

export interface ReturnFine {
  id: number;
  amount: number;
  days_overdue: number;
  message: string;
  unpaid_total: number;
}

export interface ReturnHold {
  reservation_id: number;
  patron: { id: number; name: string; library_number: string };
  expires_at: string;
  message: string;
}

export interface ReturnAnswer {
  data: LoanRecord;
  available_count: number;
  copies_count: number;
  fine: ReturnFine | null;
  hold: ReturnHold | null;
}

/** What the desk sends for a scanned or typed code: trimmed and upper-cased. */
export function deskCode(text: string): string {
  return text.trim().toUpperCase();
}

/** The borrower of a library card (staff only). */
export async function identifyPatron(code: string, client: Requester = api): Promise<DeskPatron> {
  return (await client.post<{ data: DeskPatron }>('/desk/patron', { code: deskCode(code) })).data;
}

/** The borrow body: a patron user borrows in their own name, so no patron is sent for them. */
function borrowBody(code: string, patron: string | null): Record<string, string> {
  return patron ? { code: deskCode(code), patron } : { code: deskCode(code) };
}

/** Runs every borrowing rule without lending; answers the due date a loan made now would get. */
export function checkBorrow(code: string, patron: string | null, client: Requester = api): Promise<BorrowCheck> {
  return client.post<BorrowCheck>('/desk/borrow/check', borrowBody(code, patron));
}

export async function borrowCopy(code: string, patron: string | null, client: Requester = api): Promise<LoanRecord> {
  return (await client.post<{ data: LoanRecord }>('/desk/borrow', borrowBody(code, patron))).data;
}

export function returnCopy(code: string, client: Requester = api): Promise<ReturnAnswer> {
  return client.post<ReturnAnswer>('/desk/return', { code: deskCode(code) });
}
