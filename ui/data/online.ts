// Free e-books found online, their import into the library and the holdings they can join.

import { api, type Requester } from './client';
import type { Ebook } from './ebooks';

/** A title that can be read in full here. */
export interface OnlineResult {
  source: string;
  external_id: string;
  title: string;
  author: string | null;
  subject: string | null;
  year: number | null;
  isbn: string | null;
  publisher: string | null;
  cover_url: string | null;
  call_number: string | null;
  material_type: string | null;
  ebook_id: number | null;
  is_holding: boolean;
}

/** A title found without a free readable copy. */
export interface OtherResult {
  source: string;
  external_id: string;
  title: string;
  author: string | null;
  year: number | null;
  isbn: string | null;
  publisher: string | null;
  cover_url: string | null;
  /** "borrow" or "record"; a library server may also answer "preview". */
  access: string;
  subject: string | null;
  call_number: string | null;
  description?: string | null;
}

export interface OnlineAnswer {
  data: OnlineResult[];
  others?: OtherResult[];
  errors?: string[];
}

export interface OnlineSearch {
  q: string;
  by?: string;
  source?: string;
}

export function searchOnline(search: OnlineSearch, client: Requester = api): Promise<OnlineAnswer> {
  return client.get<OnlineAnswer>('/ebooks/online', { q: search.q.trim(), by: search.by, source: search.source });
}

export async function openOnline(source: string, externalId: string, client: Requester = api): Promise<Ebook> {
  return (await client.post<{ data: Ebook }>('/ebooks/online/open', { source, external_id: externalId })).data;
}

export async function addHolding(source: string, externalId: string, materialType: string, client: Requester = api): Promise<Ebook> {
  return (await client.post<{ data: Ebook }>('/ebooks/holdings', { source, external_id: externalId, material_type: materialType })).data;
}
