// Moving between addresses of the single-page interface. The shell listens for the change and
// shows the screen that the route table and its guards pick.

export const NAVIGATED = 'tw-navigated';

export function currentAddress(): string {
  return window.location.pathname + window.location.search;
}

export function navigate(address: string, options: { replace?: boolean } = {}): void {
  if (address === currentAddress() && !options.replace) return;
  if (options.replace) window.history.replaceState(null, '', address);
  else window.history.pushState(null, '', address);
  window.dispatchEvent(new Event(NAVIGATED));
}
