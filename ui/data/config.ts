// The library's configuration: its name, loan rules, money and material types.

import { api, type Requester } from './client';

export interface LibraryConfig {
  library_name: string;
  library_location: string;
  library_number_prefix: string;
  loan_days: number;
  card_valid_months: number;
  ebook_loan_days: number;
  max_ebook_loans: number;
  fine_per_day: number;
  max_unpaid_fine: number;
  currency_symbol: string;
  material_types: Record<string, string[]>;
  all_material_types: string[];
  tablet_only_types: string[];
  patron_categories: string[];
  sources: Record<string, boolean>;
}

export function fetchConfig(client: Requester = api): Promise<LibraryConfig> {
  return client.get<LibraryConfig>('/config');
}
