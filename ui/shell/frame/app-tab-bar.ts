// The tab bar of a compact window: at most five tabs, the rest behind "More".

import { html, LitElement, nothing } from 'lit';
import { actionSheet, type SheetButton } from '../../components/feedback/feedback';
import { filledName } from '../../lib/icons';
import { navigate } from '../../lib/navigation';
import { sharedStyles } from '../../lib/styles';
import { isActive, splitTabs, type NavItem } from '../nav';
import { tabBarStyles } from './app-tab-bar.styles';
import { frameStyles, icon } from './parts';

export class AppTabBar extends LitElement {
  static override properties = {
    items: { attribute: false },
    path: { attribute: false },
  };

  static override styles = [sharedStyles, frameStyles, tabBarStyles];

  declare items: NavItem[];
  declare path: string;

  constructor() {
    super();
    this.items = [];
    this.path = '/';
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

  protected override render(): unknown {
    const { tabs, more } = splitTabs(this.items);
    const activeMore = more.find((item) => isActive(item, this.path));
    return html`<nav class="tabbar" aria-label="Main">
      ${tabs.map((item) => {
        const active = isActive(item, this.path);
        return html`<a href=${item.url} aria-current=${active ? 'page' : nothing}>
          ${icon(active ? filledName(item.icon) : item.icon)}<span class="title">${item.title}</span>
        </a>`;
      })}
      ${
        more.length
          ? html`<button
            class=${activeMore ? 'active' : ''}
            aria-haspopup="dialog"
            aria-current=${activeMore ? 'page' : nothing}
            @click=${() => void this.openMore(more)}
          >
            ${icon(activeMore ? 'ellipsis-horizontal' : 'ellipsis-horizontal-outline')}
            <span class="title">${activeMore ? activeMore.title : 'More'}</span>
          </button>`
          : nothing
      }
    </nav>`;
  }
}
customElements.define('app-tab-bar', AppTabBar);

declare global {
  interface HTMLElementTagNameMap {
    'app-tab-bar': AppTabBar;
  }
}
