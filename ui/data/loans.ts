// Print loans: the loan record every loan list carries, and the staff list of all loans.

import { api, type Requester } from './client';
import { listQuery, type ListFilter, type Page } from './paging';

export interface LoanFine {
  id: number;
  amount: number;
  status: 'unpaid' | 'paid' | 'waived';
}

export interface LoanBook {
  id: number;
  title: string;
  author: string | null;
  cover_url: string | null;
  shelf_location: string | null;
}

export interface LoanPatron {
  id: number;
  name: string;
  library_number: string;
  category: string | null;
}

export interface LoanRecord {
  id: number;
  /** "L-00007". */
  reference: string;
  borrowed_at: string;
  /** The due date, YYYY-MM-DD. */
  due_at: string;
  returned_at: string | null;
  days_late: number;
  fine: LoanFine | null;
  accrued_fine: number;
  copy: { id: number; code: string; accession_number: string };
  book: LoanBook;
  patron: LoanPatron;
}

export type LoanStatus = 'active' | 'overdue' | 'returned' | 'all';

/** The filter switch of the loans list, in its order. */
export const LOAN_FILTERS: readonly { status: LoanStatus; label: string }[] = [
  { status: 'active', label: 'On loan' },
  { status: 'overdue', label: 'Past due' },
  { status: 'returned', label: 'Returned' },
  { status: 'all', label: 'All' },
];

export function isLoanStatus(value: unknown): value is LoanStatus {
  return LOAN_FILTERS.some((filter) => filter.status === value);
}

export function listLoans(filter: ListFilter, client: Requester = api): Promise<Page<LoanRecord>> {
  return client.get<Page<LoanRecord>>('/loans', listQuery(filter));
}
