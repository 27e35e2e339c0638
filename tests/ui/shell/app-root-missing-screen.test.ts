import { afterAll, describe, expect, it, vi } from 'vitest';
import { launchState } from '../../../ui/shell/launch';
import { ROUTES } from '../../../ui/shell/routes';

afterAll(() => vi.restoreAllMocks());

describe('shell with a screen module that cannot be loaded', () => {
  it('fails the launch instead of showing a placeholder', async () => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const signIn = ROUTES.find((route) => route.pattern === '/login')!;
    signIn.load = () => Promise.reject(new Error('Failed to fetch dynamically imported module'));
    localStorage.clear();
    window.history.replaceState(null, '', '/login');
    document.body.innerHTML = `
      <div id="launch"><div class="spinner"></div><p role="status">Opening your library…</p>
        <button type="button" hidden>Try again</button></div>
      <app-root inert aria-hidden="true"></app-root>`;
    await import('../../../ui/shell/app-root');
    const root = document.querySelector('app-root')!;
    root.start();
    await vi.waitFor(() => expect(launchState()).toBe('failed'));
    expect(logged).toHaveBeenCalled();
    expect(document.querySelector('#launch p')?.textContent).toBe('Unable to open your library. Please try again.');
    expect(root.shadowRoot?.querySelector('main')?.children).toHaveLength(0);
  });
});
