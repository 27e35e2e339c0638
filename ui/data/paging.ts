// The page record every paged list answers with, and the query that asks for one page of a list.

import type { Params } from './client';

export interface PageMeta {
  current_page: number;
  last_page: number;
  total: number;
  per_page: number;
}

export interface Page<T> {
  data: T[];
  meta: PageMeta;
}

export interface ListFilter {
  status: string;
  q: string;
  page?: number;
  perPage: number;
}

/** The query of a list request: the search trimmed (left out when empty) and the first page unless asked. */
export function listQuery(filter: ListFilter): Params {
  const q = filter.q.trim();
  return { status: filter.status, q: q || null, page: filter.page && filter.page > 1 ? filter.page : null, per_page: filter.perPage };
}
