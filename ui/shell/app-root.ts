// The shell: turns addresses into screens (through the route table and its guards), follows the
// session's events, and puts the frame around the screen: the side rail on a wide desktop, the top
// bar and tab bar elsewhere.

import { html, LitElement, nothing } from 'lit';
import { notices } from '../data/notifications';
import { push } from '../data/push';
import { session } from '../data/session';
import { currentAddress, navigate, NAVIGATED } from '../lib/navigation';
import { sharedStyles } from '../lib/styles';
import { appRootStyles } from './app-root.styles';
import { createLoadedScreen, createScreen, preloadScreens } from './create-screen';
import './frame/app-rail';
import './frame/app-tab-bar';
import './frame/app-top-bar';
import { dismissLaunch, failLaunch, launchState } from './launch';
import { frameHiddenOn, navItems } from './nav';
import { ROUTES, settle, type Role } from './routes';
import { followSession } from './session-navigation';

export const WIDE_QUERY = '(min-width: 1100px) and (hover: hover) and (pointer: fine)';

function roleOf(): Role | null {
  if (!session.signedIn) return null;
  const role = session.user?.role;
  return role === 'admin' || role === 'librarian' ? role : 'patron';
}

export class AppRoot extends LitElement {
  static override styles = [sharedStyles, appRootStyles];

  private path = '/';
  private screen: HTMLElement | null = null;
  private screenKey = '';
  /** Counts moves, so that a screen still loading when a newer move starts is dropped. */
  private moves = 0;
  private wide = false;
  private readonly wideQuery = window.matchMedia(WIDE_QUERY);
  private wasSignedIn = false;
  private firstShown = false;
  private moved = false;
  private unfollowSession: (() => void) | null = null;

  private readonly onNavigate = (): void => void this.route();
  private readonly onSession = (): void => this.sessionChanged();
  private readonly onNotices = (): void => this.requestUpdate();
  private readonly onWide = (): void => {
    this.wide = this.wideQuery.matches;
    this.requestUpdate();
  };

  override connectedCallback(): void {
    super.connectedCallback();
    this.wide = this.wideQuery.matches;
    this.wideQuery.addEventListener('change', this.onWide);
    window.addEventListener('popstate', this.onNavigate);
    window.addEventListener(NAVIGATED, this.onNavigate);
    session.addEventListener('change', this.onSession);
    this.unfollowSession = followSession(session);
    notices.addEventListener('change', this.onNotices);
    this.addEventListener('click', this.followLinks);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.wideQuery.removeEventListener('change', this.onWide);
    window.removeEventListener('popstate', this.onNavigate);
    window.removeEventListener(NAVIGATED, this.onNavigate);
    session.removeEventListener('change', this.onSession);
    this.unfollowSession?.();
    this.unfollowSession = null;
    notices.removeEventListener('change', this.onNotices);
    this.removeEventListener('click', this.followLinks);
  }

  /** Called once the service is chosen: shows the first screen. */
  start(): void {
    this.sessionChanged();
    void this.route();
  }

  /** Same-origin links inside any screen move within the interface instead of reloading it. */
  private readonly followLinks = (event: MouseEvent): void => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    const anchor = event.composedPath().find((node): node is HTMLAnchorElement => node instanceof HTMLAnchorElement);
    if (!anchor || anchor.target || anchor.hasAttribute('download')) return;
    const target = new URL(anchor.href, window.location.href);
    if (target.origin !== window.location.origin) return;
    event.preventDefault();
    navigate(target.pathname + target.search);
  };

  private sessionChanged(): void {
    const signedIn = session.signedIn;
    if (signedIn && !this.wasSignedIn) {
      notices.start();
      void push.register();
    } else if (!signedIn && this.wasSignedIn) {
      notices.stop();
    }
    // Where to go after a sign-in or sign-out is decided by followSession, not here.
    this.wasSignedIn = signedIn;
    this.requestUpdate();
  }

  private async route(): Promise<void> {
    const move = ++this.moves;
    try {
      const requested = currentAddress();
      const { address, match } = settle(requested, roleOf());
      if (address !== requested) window.history.replaceState(null, '', address);
      const key = `${match.route.screen}|${address}`;
      const screen = key === this.screenKey ? null : (createLoadedScreen(match) ?? (await createScreen(match)));
      if (move !== this.moves) return;
      this.path = address.split('?')[0] ?? address;
      if (screen) {
        this.screenKey = key;
        this.moved = true;
        this.screen = screen;
        document.title = 'Tomewright';
      }
      void notices.refreshCount();
      this.requestUpdate();
      await this.updateComplete;
      this.screenShown();
    } catch (failure) {
      console.error(failure);
      if (launchState() === 'showing') failLaunch();
    }
  }

  private screenShown(): void {
    dismissLaunch();
    // After a move, assistive technology starts reading at the new screen, not the old link.
    if (this.firstShown && this.moved) this.renderRoot.querySelector('main')?.focus({ preventScroll: true });
    this.moved = false;
    if (!this.firstShown) {
      this.firstShown = true;
      this.dispatchEvent(new CustomEvent('first-screen', { bubbles: true, composed: true }));
      preloadScreens(ROUTES);
    }
  }

  protected override render(): unknown {
    const showFrame = session.signedIn && !frameHiddenOn(this.path);
    const main = html`<main tabindex="-1">${this.screen ?? nothing}</main>`;
    if (!showFrame) return html`<div class="frame">${main}</div>`;
    const items = navItems(session.user?.role);
    const user = session.user;
    const libraryName = session.config?.library_name ?? null;
    if (this.wide) {
      return html`<div class="frame wide">
        <app-rail .items=${items} .path=${this.path} .user=${user} .libraryName=${libraryName} .unread=${notices.unread}></app-rail>
        ${main}
      </div>`;
    }
    return html`<div class="frame compact">
      <app-top-bar .user=${user} .libraryName=${libraryName} .unread=${notices.unread}></app-top-bar>
      ${main}
      <app-tab-bar .items=${items} .path=${this.path}></app-tab-bar>
    </div>`;
  }
}
customElements.define('app-root', AppRoot);

declare global {
  interface HTMLElementTagNameMap {
    'app-root': AppRoot;
  }
}
