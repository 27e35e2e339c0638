import { describe, expect, it } from 'vitest';
import type { User } from '../../../ui/data/auth';
import { ApiClient } from '../../../ui/data/client';
import { EXPIRED, Session, SIGNED_IN, SIGNED_OUT } from '../../../ui/data/session';
import { followSession } from '../../../ui/shell/session-navigation';

const LIBRARIAN: User = { id: 2, library_number: 'LIB2026-00002', name: 'Librarian', category: null, role: 'librarian' };

describe('session navigation', () => {
  it('goes home after a sign-in, to /login after a sign-out or a refused token, and stops when told', () => {
    const session = new Session(new ApiClient());
    const unfollow = followSession(session);
    session.store('local.2.x', LIBRARIAN);
    window.history.replaceState(null, '', '/login');
    session.dispatchEvent(new Event(SIGNED_IN));
    expect(window.location.pathname).toBe('/dashboard');
    session.dispatchEvent(new Event(EXPIRED));
    expect(window.location.pathname).toBe('/login');
    window.history.replaceState(null, '', '/loans');
    session.dispatchEvent(new Event(SIGNED_OUT));
    expect(window.location.pathname).toBe('/login');
    unfollow();
    window.history.replaceState(null, '', '/loans');
    session.dispatchEvent(new Event(SIGNED_OUT));
    expect(window.location.pathname).toBe('/loans');
  });
});
