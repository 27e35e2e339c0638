// The page record every paged list answers with.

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
