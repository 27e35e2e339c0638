// The frame around every screen: the side rail on a wide desktop, the top bar and tab bar elsewhere,
// the bell with its badge and the account menu. It also turns addresses into screens.

import { css, html, LitElement, nothing } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import { actionSheet, type SheetButton } from '../components/feedback/feedback';
import { badgeText, initialOf, roleLabel, isStaffRole } from '../lib/format';
import { filledName, iconSvg } from '../lib/icons';
import { dismissLaunch, failLaunch, launchState } from './launch';
import { frameHiddenOn, isActive, navItems, splitTabs, type NavItem } from './nav';
import { currentAddress, navigate, NAVIGATED } from '../lib/navigation';
import { createScreen } from './create-screen';
import { settle, type Role } from './routes';
import { notices } from '../data/notifications';
import { push } from '../data/push';
import { session } from '../data/session';
import { sharedStyles } from '../lib/styles';
import { followSession } from './session-navigation';
import { signOut } from './sign-out';

export const WIDE_QUERY = '(min-width: 1100px) and (hover: hover) and (pointer: fine)';

function icon(name: string): unknown {
  return html`<span class="icon" aria-hidden="true">${unsafeSVG(iconSvg(name))}</span>`;
}

function roleOf(): Role | null {
  if (!session.signedIn) return null;
  const role = session.user?.role;
  return role === 'admin' || role === 'librarian' ? role : 'patron';
}

export class AppRoot extends LitElement {
  static override styles = [
    sharedStyles,
    css`
      :host { display: block; height: 100vh; }
      .frame { display: flex; height: 100%; }
      .frame.compact { flex-direction: column; }
      main { flex: 1; min-width: 0; min-height: 0; overflow: auto; position: relative; }
      main:focus { outline: none; }
      a { color: inherit; text-decoration: none; }

      .brand { display: flex; align-items: center; gap: 10px; min-width: 0; }
      .brand img { width: 36px; height: 36px; border-radius: 10px; flex: none; }
      .brand .name { font-weight: 700; font-size: 16px; line-height: 1.2; }
      .brand .library { font-size: 12.5px; color: var(--tw-muted); white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
      .brand > div { min-width: 0; }

      .rail {
        width: var(--tw-rail-width);
        flex: none;
        display: flex;
        flex-direction: column;
        gap: 4px;
        padding: 18px 12px 14px;
        background: var(--tw-surface);
        border-right: 1px solid var(--tw-line);
        overflow-y: auto;
      }
      .rail .brand { padding: 0 8px 16px; }
      .rail nav { display: flex; flex-direction: column; gap: 2px; }
      .rail a.item {
        display: flex;
        align-items: center;
        gap: 12px;
        padding: 9px 12px;
        border-radius: 10px;
        font-weight: 500;
        color: var(--tw-muted);
      }
      .rail a.item:hover { background: var(--tw-bg); color: var(--tw-text); }
      .rail a.item[aria-current='page'] { background: var(--tw-brand); color: var(--tw-on-brand); }
      .rail .notices { margin-top: 10px; border-top: 1px solid var(--tw-line); padding-top: 10px; }
      .rail .foot { margin-top: auto; border-top: 1px solid var(--tw-line); padding: 12px 8px 0; display: flex; flex-direction: column; gap: 10px; }
      .who { display: flex; align-items: center; gap: 10px; min-width: 0; }
      .who .name { font-weight: 700; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
      .who .number { font-family: var(--tw-font-mono); font-size: 12px; color: var(--tw-muted); }
      .who > div { min-width: 0; }
      .rail .signout { justify-content: flex-start; padding: 6px 4px; background: none; color: var(--tw-danger); min-height: 0; }

      .avatar {
        width: 34px;
        height: 34px;
        border-radius: 50%;
        flex: none;
        display: inline-flex;
        align-items: center;
        justify-content: center;
        background: var(--tw-accent-soft);
        color: var(--tw-accent);
        font-weight: 700;
      }
      .badge {
        margin-left: auto;
        min-width: 22px;
        padding: 0 6px;
        border-radius: 999px;
        background: var(--tw-danger);
        color: #fff;
        font-size: 12px;
        font-weight: 700;
        line-height: 20px;
        text-align: center;
      }

      .topbar {
        display: flex;
        align-items: center;
        gap: 8px;
        padding: 8px 12px 8px 16px;
        background: var(--tw-surface);
        border-bottom: 1px solid var(--tw-line);
        flex: none;
      }
      .topbar .brand { flex: 1; }
      .bell { position: relative; width: 42px; height: 42px; padding: 0; background: none; border-radius: 50%; }
      .bell .icon { width: 24px; height: 24px; }
      .bell .badge { position: absolute; top: 2px; right: -2px; margin: 0; }
      .account { background: none; padding: 4px 6px 4px 10px; gap: 8px; font-weight: 600; min-width: 0; }
      .account .label { max-width: 180px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
      @media (max-width: 759px) {
        .account .label { display: none; }
      }

      .tabbar {
        display: flex;
        flex: none;
        background: var(--tw-surface);
        border-top: 1px solid var(--tw-line);
        padding-bottom: env(safe-area-inset-bottom);
      }
      .tabbar a, .tabbar button {
        flex: 1;
        min-width: 0;
        display: flex;
        flex-direction: column;
        align-items: center;
        gap: 2px;
        padding: 8px 2px 6px;
        font-size: 12px;
        font-weight: 600;
        color: var(--tw-muted);
        background: none;
        border-radius: 0;
        min-height: 0;
        border: none;
      }
      .tabbar .icon { width: 24px; height: 24px; }
      .tabbar .title { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 100%; }
      .tabbar [aria-current='page'], .tabbar button.active { color: var(--tw-brand); }
    `,
  ];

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
      const screen = key !== this.screenKey ? await createScreen(match) : null;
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
    }
  }

  private brand(): unknown {
    return html`<div class="brand">
      <img src="/icon.svg" alt="" />
      <div>
        <div class="name">Tomewright</div>
        <div class="library">${session.config?.library_name ?? 'Public Library'}</div>
      </div>
    </div>`;
  }

  private async openMore(more: NavItem[]): Promise<void> {
    const buttons: SheetButton[] = [
      ...more.map((item) => ({ text: item.title, icon: item.icon })),
      { text: 'Cancel', role: 'cancel' as const },
    ];
    const picked = await actionSheet('More', '', buttons);
    const item = picked === null ? undefined : more[picked];
    if (item) navigate(item.url);
  }

  private async openAccount(): Promise<void> {
    const user = session.user;
    if (!user) return;
    const detail = isStaffRole(user.role) ? roleLabel(user.role) : user.category;
    const subHeader = [user.library_number, detail].filter(Boolean).join(' · ');
    const patron = !isStaffRole(user.role);
    const buttons: SheetButton[] = [
      ...(patron ? [{ text: 'My Shelf', icon: 'bookmark-outline' }] : []),
      { text: 'Sign out', icon: 'log-out-outline', role: 'destructive' },
      { text: 'Cancel', role: 'cancel' },
    ];
    const picked = await actionSheet(user.name || 'Account', subHeader, buttons);
    if (picked === null) return;
    const chosen = buttons[picked]?.text;
    if (chosen === 'My Shelf') navigate('/shelf');
    else if (chosen === 'Sign out') await signOut();
  }

  private renderRail(items: NavItem[], unread: string | null): unknown {
    const user = session.user;
    return html`<aside class="rail">
      ${this.brand()}
      <nav aria-label="Main">
        ${items.map(
          (item) => html`<a class="item" href=${item.url} aria-current=${isActive(item, this.path) ? 'page' : nothing}>
            ${icon(isActive(item, this.path) ? filledName(item.icon) : item.icon)}<span>${item.title}</span>
          </a>`,
        )}
      </nav>
      <div class="notices">
        <a
          class="item"
          href="/notifications"
          aria-current=${this.path.startsWith('/notifications') ? 'page' : nothing}
          aria-label=${unread ? `Notifications, ${notices.unread} unread` : 'Notifications'}
        >
          ${icon(unread ? 'notifications' : 'notifications-outline')}<span>Notifications</span>
          ${unread ? html`<span class="badge">${unread}</span>` : nothing}
        </a>
      </div>
      <div class="foot">
        ${user
          ? html`<div class="who">
              <span class="avatar" aria-hidden="true">${initialOf(user.name)}</span>
              <div>
                <div class="name">${user.name}</div>
                <div class="number">${user.library_number}</div>
              </div>
            </div>`
          : nothing}
        <button class="signout" @click=${() => void signOut()}>${icon('log-out-outline')}Sign out</button>
      </div>
    </aside>`;
  }

  private renderCompactTop(unread: string | null): unknown {
    const user = session.user;
    return html`<header class="topbar">
      ${this.brand()}
      <a
        class="bell button"
        href="/notifications"
        aria-label=${unread ? `Notifications, ${notices.unread} unread` : 'Notifications'}
      >
        ${icon(unread ? 'notifications' : 'notifications-outline')}
        ${unread ? html`<span class="badge" aria-hidden="true">${unread}</span>` : nothing}
      </a>
      <button class="account" aria-label="Account and sign out" aria-haspopup="dialog" @click=${() => void this.openAccount()}>
        <span class="label">${user?.name ?? ''}</span>
        <span class="avatar" aria-hidden="true">${initialOf(user?.name)}</span>
      </button>
    </header>`;
  }

  private renderTabs(items: NavItem[]): unknown {
    const { tabs, more } = splitTabs(items);
    const activeMore = more.find((item) => isActive(item, this.path));
    return html`<nav class="tabbar" aria-label="Main">
      ${tabs.map((item) => {
        const active = isActive(item, this.path);
        return html`<a href=${item.url} aria-current=${active ? 'page' : nothing}>
          ${icon(active ? filledName(item.icon) : item.icon)}<span class="title">${item.title}</span>
        </a>`;
      })}
      ${more.length
        ? html`<button
            class=${activeMore ? 'active' : ''}
            aria-haspopup="dialog"
            aria-current=${activeMore ? 'page' : nothing}
            @click=${() => void this.openMore(more)}
          >
            ${icon(activeMore ? 'ellipsis-horizontal' : 'ellipsis-horizontal-outline')}
            <span class="title">${activeMore ? activeMore.title : 'More'}</span>
          </button>`
        : nothing}
    </nav>`;
  }

  protected override render(): unknown {
    const showFrame = session.signedIn && !frameHiddenOn(this.path);
    const main = html`<main tabindex="-1">${this.screen ?? nothing}</main>`;
    if (!showFrame) return html`<div class="frame">${main}</div>`;
    const items = navItems(session.user?.role);
    const unread = badgeText(notices.unread);
    if (this.wide) return html`<div class="frame wide">${this.renderRail(items, unread)}${main}</div>`;
    return html`<div class="frame compact">${this.renderCompactTop(unread)}${main}${this.renderTabs(items)}</div>`;
  }
}
customElements.define('app-root', AppRoot);

declare global {
  interface HTMLElementTagNameMap {
    'app-root': AppRoot;
  }
}
