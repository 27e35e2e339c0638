import { push } from '../data/push';
import { session } from '../data/session';

/** Signs out: push first (whatever its outcome), then the session; the shell then shows sign-in. */
export async function signOut(): Promise<void> {
  try {
    await push.unregister();
  } catch {
    // Signing out goes on regardless.
  }
  await session.logout();
}
