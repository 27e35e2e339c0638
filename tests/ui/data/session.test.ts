import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { User } from '../../../ui/data/auth';
import { ApiClient } from '../../../ui/data/client';
import { ApiResponseError } from '../../../ui/data/errors';
import { NoticeCounter } from '../../../ui/data/notifications';
import { EXPIRED, Session, SIGNED_IN, SIGNED_OUT } from '../../../ui/data/session';
import { followSession } from '../../../ui/shell/session-navigation';

const PATRON: User = { id: 3, library_number: 'VELM2026-00003', name: 'Ana Reyes', category: 'Student', role: 'patron' };
const LIBRARIAN: User = { id: 2, library_number: 'LIB2026-00002', name: 'Librarian', category: null, role: 'librarian' };

/** A client whose requests are answered by a table of handlers, recording what was sent. */
function fakeClient(answers: Record<string, (body: unknown) => unknown>) {
  const client = new ApiClient();
  const sent: { method: string; path: string; body: unknown }[] = [];
  const answer = (method: string) => async (path: string, body?: unknown) => {
    sent.push({ method, path, body });
    const handler = answers[`${method} ${path}`];
    if (!handler) throw new ApiResponseError(404, { message: 'Not found.' }, path);
    return handler(body);
  };
  client.get = answer('GET') as ApiClient['get'];
  client.post = answer('POST') as ApiClient['post'];
  return { client, sent };
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('session store', () => {
  it('signs in with the number cleaned, a null password and the user-agent as device name', async () => {
    const { client, sent } = fakeClient({
      'POST /login': () => ({ token: 'local.3.abc', user: PATRON }),
      'GET /config': () => ({ library_name: 'Vellamar Municipal Library' }),
    });
    const session = new Session(client);
    await expect(session.login('  velm2026-00003 ', '')).resolves.toBe('ok');
    expect(sent[0]).toEqual({
      method: 'POST',
      path: '/login',
      body: { library_number: 'VELM2026-00003', password: null, device_name: navigator.userAgent.slice(0, 100) },
    });
    expect(session.signedIn).toBe(true);
    expect(session.config?.library_name).toBe('Vellamar Municipal Library');
    expect(JSON.parse(localStorage.getItem('tomewright.user') ?? 'null')).toEqual(PATRON);
    expect(new Session(client).signedIn).toBe(true); // a restart keeps the session
    expect(session.homeUrl()).toBe('/home');
  });

  it('answers "password" for a staff number without a password and stores nothing', async () => {
    const { client } = fakeClient({
      'POST /login': () => {
        throw new ApiResponseError(422, { password_required: true, message: 'Enter the librarian password.' }, '/login');
      },
    });
    const session = new Session(client);
    await expect(session.login('LIB2026-00002')).resolves.toBe('password');
    expect(session.signedIn).toBe(false);
    expect(localStorage.getItem('tomewright.token')).toBeNull();
  });

  it('passes other refusals to the caller', async () => {
    const refusal = new ApiResponseError(422, { message: 'Incorrect password.', errors: { password: ['Incorrect password.'] } }, '/login');
    const { client } = fakeClient({
      'POST /login': () => {
        throw refusal;
      },
    });
    await expect(new Session(client).login('LIB2026-00002', 'wrong')).rejects.toBe(refusal);
  });

  it('starts signed out when the stored user is not JSON', () => {
    localStorage.setItem('tomewright.token', 'local.3.abc');
    localStorage.setItem('tomewright.user', '{not json');
    const session = new Session(new ApiClient());
    expect(session.token).toBe('local.3.abc');
    expect(session.signedIn).toBe(false);
  });

  it('signs out even when the server refuses, and forgets the saved card', async () => {
    const { client } = fakeClient({
      'POST /logout': () => {
        throw new ApiResponseError(0, null, '/logout');
      },
    });
    const session = new Session(client);
    const unfollow = followSession(session); // the shell's part: signing out leads to /login
    session.store('local.2.x', LIBRARIAN);
    expect(session.homeUrl()).toBe('/dashboard');
    localStorage.setItem('tomewright.card', '{}');
    await session.logout();
    expect(session.signedIn).toBe(false);
    expect(localStorage.getItem('tomewright.card')).toBeNull();
    expect(window.location.pathname).toBe('/login');
    unfollow();
  });
});

describe('session events', () => {
  /** Records the store's events in order. */
  function recorder(session: Session): string[] {
    const seen: string[] = [];
    for (const name of [SIGNED_IN, SIGNED_OUT, EXPIRED, 'change']) session.addEventListener(name, () => seen.push(name));
    return seen;
  }

  it('tells of a sign-in once the configuration is loaded, and of a sign-out, without moving anywhere', async () => {
    window.history.replaceState(null, '', '/somewhere');
    const { client } = fakeClient({
      'POST /login': () => ({ token: 'local.3.abc', user: PATRON }),
      'GET /config': () => ({ library_name: 'Vellamar Municipal Library' }),
      'POST /logout': () => ({ ok: true }),
    });
    const session = new Session(client);
    const seen = recorder(session);
    await session.login('VELM2026-00003');
    expect(seen).toEqual(['change', 'change', SIGNED_IN]);
    await session.logout();
    expect(seen.slice(3)).toEqual(['change', SIGNED_OUT]);
    expect(window.location.pathname).toBe('/somewhere');
  });

  it('tells nothing but "password" when a password is needed', async () => {
    const { client } = fakeClient({
      'POST /login': () => {
        throw new ApiResponseError(422, { password_required: true }, '/login');
      },
    });
    const session = new Session(client);
    const seen = recorder(session);
    await session.login('LIB2026-00002');
    expect(seen).toEqual([]);
  });
});

describe('notice counter', () => {
  it('polls every minute while signed in and stops counting after sign-out', async () => {
    vi.useFakeTimers();
    let unread = 4;
    const { client, sent } = fakeClient({
      'GET /notifications/unread-count': () => ({ unread }),
      'POST /logout': () => ({ ok: true }),
    });
    const session = new Session(client);
    session.store('local.3.abc', PATRON);
    const counter = new NoticeCounter(client, session);
    counter.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(counter.unread).toBe(4);
    unread = 7;
    await vi.advanceTimersByTimeAsync(NoticeCounter.POLL_MS);
    expect(counter.unread).toBe(7);

    await session.logout();
    counter.stop();
    expect(counter.unread).toBe(0);
    const counted = sent.filter((request) => request.path === '/notifications/unread-count').length;
    await vi.advanceTimersByTimeAsync(NoticeCounter.POLL_MS * 3);
    await counter.refreshCount();
    expect(sent.filter((request) => request.path === '/notifications/unread-count')).toHaveLength(counted);
  });
});
