// The side rail of a wide desktop window: the mark, the role's destinations, notifications, and who
// is signed in with the way out.

import { html, LitElement, nothing } from 'lit';
import type { User } from '../../data/auth';
import { badgeText, initialOf } from '../../lib/format';
import { filledName } from '../../lib/icons';
import { sharedStyles } from '../../lib/styles';
import { isActive, type NavItem } from '../nav';
import { signOut } from '../sign-out';
import { railStyles } from './app-rail.styles';
import { brand, frameStyles, icon, notificationsLabel } from './parts';

export class AppRail extends LitElement {
  static override properties = {
    items: { attribute: false },
    path: { attribute: false },
    user: { attribute: false },
    libraryName: { attribute: false },
    unread: { attribute: false },
  };

  static override styles = [sharedStyles, frameStyles, railStyles];

  declare items: NavItem[];
  declare path: string;
  declare user: User | null;
  declare libraryName: string | null;
  declare unread: number;

  constructor() {
    super();
    this.items = [];
    this.path = '/';
    this.user = null;
    this.libraryName = null;
    this.unread = 0;
  }

  protected override render(): unknown {
    const user = this.user;
    const badge = badgeText(this.unread);
    return html`<aside class="rail">
      ${brand(this.libraryName)}
      <nav aria-label="Main">
        ${this.items.map(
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
          aria-label=${notificationsLabel(this.unread, badge)}
        >
          ${icon(badge ? 'notifications' : 'notifications-outline')}<span>Notifications</span>
          ${badge ? html`<span class="badge">${badge}</span>` : nothing}
        </a>
      </div>
      <div class="foot">
        ${
          user
            ? html`<div class="who">
              <span class="avatar" aria-hidden="true">${initialOf(user.name)}</span>
              <div>
                <div class="name">${user.name}</div>
                <div class="number">${user.library_number}</div>
              </div>
            </div>`
            : nothing
        }
        <button class="signout" @click=${() => void signOut()}>${icon('log-out-outline')}Sign out</button>
      </div>
    </aside>`;
  }
}
customElements.define('app-rail', AppRail);

declare global {
  interface HTMLElementTagNameMap {
    'app-rail': AppRail;
  }
}
