// The top bar of a compact window: the mark, the bell with its badge and the account menu.

import { html, LitElement, nothing } from 'lit';
import { actionSheet, type SheetButton } from '../../components/feedback/feedback';
import type { User } from '../../data/auth';
import { badgeText, initialOf, isStaffRole, roleLabel } from '../../lib/format';
import { navigate } from '../../lib/navigation';
import { sharedStyles } from '../../lib/styles';
import { signOut } from '../sign-out';
import { topBarStyles } from './app-top-bar.styles';
import { brand, frameStyles, icon, notificationsLabel } from './parts';

export class AppTopBar extends LitElement {
  static override properties = {
    user: { attribute: false },
    libraryName: { attribute: false },
    unread: { attribute: false },
  };

  static override styles = [sharedStyles, frameStyles, topBarStyles];

  declare user: User | null;
  declare libraryName: string | null;
  declare unread: number;

  constructor() {
    super();
    this.user = null;
    this.libraryName = null;
    this.unread = 0;
  }

  private async openAccount(): Promise<void> {
    const user = this.user;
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

  protected override render(): unknown {
    const user = this.user;
    const badge = badgeText(this.unread);
    return html`<header class="topbar">
      ${brand(this.libraryName)}
      <a class="bell button" href="/notifications" aria-label=${notificationsLabel(this.unread, badge)}>
        ${icon(badge ? 'notifications' : 'notifications-outline')}
        ${badge ? html`<span class="badge" aria-hidden="true">${badge}</span>` : nothing}
      </a>
      <button class="account" aria-label="Account and sign out" aria-haspopup="dialog" @click=${() => void this.openAccount()}>
        <span class="label">${user?.name ?? ''}</span>
        <span class="avatar" aria-hidden="true">${initialOf(user?.name)}</span>
      </button>
    </header>`;
  }
}
customElements.define('app-top-bar', AppTopBar);

declare global {
  interface HTMLElementTagNameMap {
    'app-top-bar': AppTopBar;
  }
}
