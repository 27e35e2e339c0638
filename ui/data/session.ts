// Who is signed in: the token, the user record and the library's configuration, kept across
// restarts (all but the configuration, which is fetched again).
//
// The store says what happened and leaves the moving to the shell: "change" whenever what it holds
// changes, and one of the events below when someone signs in, signs out, or is turned away.

import { isStaffRole } from '../lib/format';
import { login as postLogin, logout as postLogout, me, type LoginRefusal, type User } from './auth';
import { api, type ApiClient } from './client';
import { fetchConfig, type LibraryConfig } from './config';
import { ApiResponseError } from './errors';
import { KEYS, readKey, removeKey, writeKey } from './storage';

/** A sign-in finished (the configuration is loaded). */
export const SIGNED_IN = 'signed-in';
/** The user signed out. */
export const SIGNED_OUT = 'signed-out';
/** The service refused the stored token; the session is cleared. */
export const EXPIRED = 'expired';
export type SessionEvent = typeof SIGNED_IN | typeof SIGNED_OUT | typeof EXPIRED;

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
        this.tell(EXPIRED);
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

  private tell(event: SessionEvent): void {
    this.dispatchEvent(new Event(event));
  }

  async login(number: string, password?: string | null): Promise<LoginResult> {
    let answer: { token: string; user: User };
    try {
      answer = await postLogin(
        {
          library_number: number.trim().toUpperCase(),
          password: password ? password : null,
          device_name: (globalThis.navigator?.userAgent ?? '').slice(0, 100),
        },
        this.client,
      );
    } catch (failure) {
      const body = failure instanceof ApiResponseError ? (failure.body as LoginRefusal | null) : null;
      if (body?.password_required === true) return 'password';
      throw failure;
    }
    this.store(answer.token, answer.user);
    await this.loadConfig();
    this.tell(SIGNED_IN);
    return 'ok';
  }

  async loadConfig(): Promise<void> {
    if (!this.token) return;
    this.config = await fetchConfig(this.client);
    this.changed();
  }

  async refresh(): Promise<void> {
    if (!this.token) return;
    const token = this.token;
    const user = await me(this.client);
    if (this.token === token) this.store(token, user);
  }

  async logout(): Promise<void> {
    if (this.token) {
      try {
        await postLogout(this.client);
      } catch {
        // Signing out never fails on this side.
      }
    }
    this.clear();
    this.tell(SIGNED_OUT);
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

export const session = new Session(api);
