// Where the interface goes when the session store reports a sign-in, a sign-out or a refused token.

import { EXPIRED, SIGNED_IN, SIGNED_OUT, type Session } from '../data/session';
import { navigate } from '../lib/navigation';

/** Follows the store's events until the returned function is called. */
export function followSession(store: Session): () => void {
  const home = (): void => navigate(store.homeUrl(), { replace: true });
  const signInScreen = (): void => navigate('/login', { replace: true });
  store.addEventListener(SIGNED_IN, home);
  store.addEventListener(SIGNED_OUT, signInScreen);
  store.addEventListener(EXPIRED, signInScreen);
  return () => {
    store.removeEventListener(SIGNED_IN, home);
    store.removeEventListener(SIGNED_OUT, signInScreen);
    store.removeEventListener(EXPIRED, signInScreen);
  };
}
