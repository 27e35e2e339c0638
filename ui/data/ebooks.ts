// The library's e-book holdings.

import { api, type Requester } from './client';
import type { Page } from './paging';

export interface Ebook {
  id: number;
  kind: 'ebook';
  source: string;
  external_id: string | null;
  title: string;
  author: string | null;
  subject: string | null;
  material_type: string | null;
  year: number | null;
  isbn: string | null;
  publisher: string | null;
  cover_url: string | null;
  call_number: string | null;
  is_holding: boolean;
  preview_only: boolean;
  requires_loan: boolean;
  available_licenses?: number;
  tablet_only: boolean;
}

/** The holdings search: `by` is all, title, author, subject, call or isbn; `type` a material type or "All". */
export interface EbookSearch {
  q?: string;
  by?: string;
  type?: string;
  page?: number;
  per_page?: number;
}

export function searchEbooks(search: EbookSearch, client: Requester = api): Promise<Page<Ebook>> {
  return client.get<Page<Ebook>>('/ebooks', {
    q: search.q?.trim(),
    by: search.by,
    type: search.type,
    page: search.page,
    per_page: search.per_page,
  });
}
