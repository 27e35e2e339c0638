import { beforeEach, describe, expect, it, vi } from 'vitest';

/** The launch screen markup of index.html, with a fresh copy of its module state per test. */
async function freshLaunch() {
  document.body.innerHTML = `
    <div id="launch"><img alt="Tomewright Municipal Public Library" /><div class="spinner"></div>
      <p role="status">Opening your library…</p><button type="button" hidden>Try again</button></div>
    <app-root inert aria-hidden="true"></app-root>`;
  vi.resetModules();
  return import('../../../ui/shell/launch');
}

beforeEach(() => vi.useFakeTimers());

describe('launch screen', () => {
  it('is dismissed once: the frame becomes active and the screen fades, then goes', async () => {
    const launch = await freshLaunch();
    launch.dismissLaunch();
    const root = document.querySelector('app-root')!;
    expect(root.hasAttribute('inert')).toBe(false);
    expect(root.hasAttribute('aria-hidden')).toBe(false);
    expect(document.getElementById('launch')?.classList.contains('leaving')).toBe(true);
    launch.dismissLaunch();
    vi.advanceTimersByTime(199);
    expect(document.getElementById('launch')).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(document.getElementById('launch')).toBeNull();
    expect(launch.launchState()).toBe('gone');
  });

  it('turns into an error with "Try again" when the start fails', async () => {
    const launch = await freshLaunch();
    launch.failLaunch();
    expect(document.querySelector('#launch p')?.textContent).toBe('Unable to open your library. Please try again.');
    expect(document.querySelector<HTMLButtonElement>('#launch button')?.hidden).toBe(false);
    expect(document.querySelector('#launch .spinner')?.hasAttribute('hidden')).toBe(true);
    // A later first screen does not hide the failure.
    launch.dismissLaunch();
    expect(document.getElementById('launch')).not.toBeNull();
    expect(document.querySelector('app-root')?.hasAttribute('inert')).toBe(true);
  });

  it('is not turned into an error once it is leaving', async () => {
    const launch = await freshLaunch();
    launch.dismissLaunch();
    launch.failLaunch();
    expect(document.querySelector('#launch p')?.textContent).toBe('Opening your library…');
  });
});
