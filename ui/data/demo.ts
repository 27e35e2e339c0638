// The demo library: its sign-in cards, and starting the data on this device afresh.

import { api, type Requester } from './client';
import { resetLocalService } from './transport/bridge';

export interface DemoCard {
  library_number: string;
  name: string;
  role: string;
  category: string | null;
}

/** The demo cards the service offers; an answer without a list gives none. */
export async function demoCards(client: Requester = api): Promise<DemoCard[]> {
  const answer = await client.get<{ data: DemoCard[] }>('/demo-cards');
  return Array.isArray(answer.data) ? answer.data : [];
}

/** Drops the data on this device; the next request seeds afresh from the demo database. */
export function resetDemoData(): Promise<void> {
  return resetLocalService();
}
