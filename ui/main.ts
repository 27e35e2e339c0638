// Start-up: choose the service, restore the session, then let the shell show the first screen.

import './lib/theme.css';
import './components/feedback/feedback';
import { api, chooseService } from './data/client';
import { session } from './data/session';
import { inDesktopWindow } from './data/transport/bridge';
import './shell/app-root';
import { failLaunch } from './shell/launch';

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
