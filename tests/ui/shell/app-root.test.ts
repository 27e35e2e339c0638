import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { session } from '../../../ui/data/session';
import { navigate } from '../../../ui/lib/navigation';
import type { PlaceholderPage } from '../../../ui/screens/placeholder/placeholder-page';
import type { AppRoot } from '../../../ui/shell/app-root';
import { launchState } from '../../../ui/shell/launch';

// The launch screen of index.html and the shell element, as the page has them at start.
const PAGE = `
  <div id="launch"><div class="spinner"></div><p role="status">Opening your library…</p>
    <button type="button" hidden>Try again</button></div>
  <app-root inert aria-hidden="true"></app-root>`;

let root: AppRoot;

beforeAll(async () => {
  // Nothing answers here: the sign-in screen's demo cards and the badge's count just fail.
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
  );
  localStorage.clear();
  window.history.replaceState(null, '', '/dashboard');
  document.body.innerHTML = PAGE;
  await import('../../../ui/shell/app-root');
  root = document.querySelector('app-root')!;
  root.start();
});

afterAll(() => {
  session.clear();
  vi.unstubAllGlobals();
});

const main = (): Element | null | undefined => root.shadowRoot?.querySelector('main');

describe('shell', () => {
  it('loads the sign-in screen for a signed-out user, without a frame, and ends the launch screen', async () => {
    await vi.waitFor(() => expect(main()?.querySelector('login-page')).not.toBeNull());
    expect(window.location.pathname).toBe('/login');
    expect(launchState()).not.toBe('showing');
    expect(root.hasAttribute('inert')).toBe(false);
    expect(root.shadowRoot?.querySelector('app-rail, app-top-bar, app-tab-bar')).toBeNull();
  });

  it('puts the frame around a staff screen not built yet, with its title as heading', async () => {
    session.store('local.2.x', { id: 2, library_number: 'LIB2026-00002', name: 'Librarian', category: null, role: 'librarian' });
    navigate('/dashboard');
    await vi.waitFor(() => expect(main()?.querySelector('placeholder-page')).not.toBeNull());
    const screen = main()!.querySelector<PlaceholderPage>('placeholder-page')!;
    await screen.updateComplete;
    expect(screen.shadowRoot?.querySelector('h1')?.textContent).toBe('Overview');
    // This window is not a wide desktop one: top bar and tab bar, four tabs and "More".
    const tabBar = root.shadowRoot!.querySelector('app-tab-bar')!;
    expect(root.shadowRoot!.querySelector('app-top-bar')).not.toBeNull();
    await tabBar.updateComplete;
    const tabs = [...tabBar.shadowRoot!.querySelectorAll('.tabbar a, .tabbar button')].map((tab) => tab.textContent?.trim());
    expect(tabs).toEqual(['Overview', 'Catalog', 'QR Desk', 'Loans', 'More']);
    expect(tabBar.shadowRoot!.querySelector('[aria-current="page"]')?.textContent?.trim()).toBe('Overview');
  });
});
