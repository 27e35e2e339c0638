// Start-up: choose the service, restore the session, then let the shell show the first screen.

import './lib/theme.css';
import { api, chooseService } from './data/client';
import { inDesktopWindow } from './data/transport/bridge';
import { failLaunch } from './shell/launch';
import { session } from './data/session';
import './components/feedback/feedback';
import './screens/placeholder/placeholder-page';
import './screens/sign-in/login-page';
import './shell/app-root';

async function startUp(): Promise<void> {
  await chooseService(api, inDesktopWindow());
  if (session.token) {
    // Brings the stored user and configuration up to date; a refused token signs out (sign-in layer).
    void session
      .refresh()
      .then(() => session.loadConfig())
      .catch(() => undefined);
  }
  const root = document.querySelector('app-root');
  if (!root) throw new Error('The page has no application frame.');
  root.start();
}

startUp().catch((failure: unknown) => {
  console.error(failure);
  failLaunch();
});
