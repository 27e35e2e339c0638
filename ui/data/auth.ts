// Signing in and out, and the signed-in user's own record.

import { api, type Requester } from './client';

export interface User {
  id: number;
  library_number: string;
  name: string;
  category: string | null;
  /** "patron", "librarian" or "admin". */
  role: string;
  email?: string | null;
  phone?: string | null;
  address?: string | null;
  card_id?: string;
  is_active?: boolean;
  valid_until?: string | null;
  card_status?: string;
  has_photo?: boolean;
  created_at?: string | null;
}

export interface LoginRequest {
  library_number: string;
  /** Staff only; null for patrons. */
  password: string | null;
  device_name: string;
}

export interface LoginAnswer {
  token: string;
  user: User;
}

/** A refusal of POST /login may say that this number needs a password. */
export interface LoginRefusal {
  password_required?: unknown;
}

export function login(request: LoginRequest, client: Requester = api): Promise<LoginAnswer> {
  return client.post<LoginAnswer>('/login', { ...request });
}

export function logout(client: Requester = api): Promise<unknown> {
  return client.post('/logout');
}

export async function me(client: Requester = api): Promise<User> {
  return (await client.get<{ data: User }>('/me')).data;
}
