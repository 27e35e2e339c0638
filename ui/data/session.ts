// Who is signed in: the token, the user record and the library's configuration, kept across
// restarts (all but the configuration, which is fetched again).

import { api, ApiResponseError, type ApiClient } from './client';
import { isStaffRole } from '../lib/format';
import { navigate } from '../lib/navigation';
import { KEYS, readKey, removeKey, writeKey } from './storage';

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

function storedUser(): User | null {
  const text = readKey(KEYS.user);
  if (!text) return null;
  try {
    const parsed = JSON.parse(text) as unknown;
    return parsed && typeof parsed === 'object' ? (parsed as User) : null;
  } catch {
    return null;
  }
}

export type LoginResult = 'ok' | 'password';

export class Session extends EventTarget {
  token: string | null = readKey(KEYS.token);
  user: User | null = storedUser();
  config: LibraryConfig | null = null;

  constructor(private readonly client: ApiClient) {
    super();
    client.signIn = {
      token: () => this.token,
      unauthorized: () => {
        this.clear();
        navigate('/login', { replace: true });
      },
    };
  }

  get signedIn(): boolean {
    return Boolean(this.token && this.user);
  }

  get isLibrarian(): boolean {
    return isStaffRole(this.user?.role);
  }

  get isAdmin(): boolean {
    return this.user?.role === 'admin';
  }

  homeUrl(): string {
    return this.isLibrarian ? '/dashboard' : '/home';
  }

  private changed(): void {
    this.dispatchEvent(new Event('change'));
  }

  async login(number: string, password?: string | null): Promise<LoginResult> {
    let answer: { token: string; user: User };
    try {
      answer = await this.client.post('/login', {
        library_number: number.trim().toUpperCase(),
        password: password ? password : null,
        device_name: (globalThis.navigator?.userAgent ?? '').slice(0, 100),
      });
    } catch (failure) {
      const body = failure instanceof ApiResponseError ? (failure.body as { password_required?: unknown } | null) : null;
      if (body?.password_required === true) return 'password';
      throw failure;
    }
    this.store(answer.token, answer.user);
    await this.loadConfig();
    return 'ok';
  }

  async loadConfig(): Promise<void> {
    if (!this.token) return;
    this.config = await this.client.get<LibraryConfig>('/config');
    this.changed();
  }

  async refresh(): Promise<void> {
    if (!this.token) return;
    const token = this.token;
    const answer = await this.client.get<{ data: User }>('/me');
    if (this.token === token) this.store(token, answer.data);
  }

  async logout(): Promise<void> {
    if (this.token) {
      try {
        await this.client.post('/logout');
      } catch {
        // Signing out never fails on this side.
      }
    }
    this.clear();
    navigate('/login', { replace: true });
  }

  clear(): void {
    const wasSignedIn = this.token !== null || this.user !== null;
    this.token = null;
    this.user = null;
    this.config = null;
    removeKey(KEYS.token);
    removeKey(KEYS.user);
    removeKey(KEYS.card);
    if (wasSignedIn) this.changed();
  }

  store(token: string, user: User): void {
    this.token = token;
    this.user = user;
    writeKey(KEYS.token, token);
    writeKey(KEYS.user, JSON.stringify(user));
    this.changed();
  }
}

/** Keeps the unread badge current while someone is signed in. */
export class NoticeCounter extends EventTarget {
  unread = 0;
  private timer: ReturnType<typeof setInterval> | null = null;

  static readonly POLL_MS = 60_000;

  constructor(
    private readonly client: ApiClient,
    private readonly session: Session,
  ) {
    super();
  }

  private set(unread: unknown): void {
    const value = typeof unread === 'number' && Number.isFinite(unread) ? unread : 0;
    if (value !== this.unread) {
      this.unread = value;
      this.dispatchEvent(new Event('change'));
    }
  }

  start(): void {
    this.stop();
    void this.refreshCount();
    this.timer = setInterval(() => void this.refreshCount(), NoticeCounter.POLL_MS);
  }

  stop(): void {
    if (this.timer !== null) clearInterval(this.timer);
    this.timer = null;
    this.set(0);
  }

  async refreshCount(): Promise<void> {
    if (!this.session.signedIn) return;
    try {
      const answer = await this.client.get<{ unread: number }>('/notifications/unread-count');
      if (this.session.signedIn) this.set(answer.unread);
    } catch {
      // The badge keeps its last value.
    }
  }

  async list<T = unknown>(): Promise<T[]> {
    const answer = await this.client.get<{ data: T[]; unread: number }>('/notifications');
    this.set(answer.unread);
    return answer.data;
  }

  async markRead<T = unknown>(id: string): Promise<T> {
    const answer = await this.client.post<{ data: T; unread: number }>(`/notifications/${encodeURIComponent(id)}/read`);
    this.set(answer.unread);
    return answer.data;
  }

  async markAllRead(): Promise<void> {
    await this.client.post('/notifications/read-all');
    this.set(0);
  }
}

/**
 * Push registration belongs to mobile builds; this build has push switched off, so both calls are
 * no-ops that keep the sign-in and sign-out paths the same everywhere.
 */
export const push = {
  available(): boolean {
    return false;
  },
  async register(): Promise<void> {},
  async unregister(): Promise<void> {},
};

export const session = new Session(api);
export const notices = new NoticeCounter(api, session);
