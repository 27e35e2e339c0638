// A title tile that links to the title's detail screen.

import { html, LitElement, nothing } from 'lit';
import type { Pill } from '../../lib/format';
import { sharedStyles } from '../../lib/styles';
import '../app-cover/app-cover';
import { bookCardStyles } from './app-book-card.styles';

export interface CardItem {
  id: number;
  kind?: string;
  title: string;
  author?: string | null;
  year?: number | string | null;
  cover_url?: string | null;
  material_type?: string | null;
  available_count?: number;
  requires_loan?: boolean;
  available_licenses?: number;
  tablet_only?: boolean;
}

export function cardLink(item: CardItem): string {
  return item.kind === 'book' ? `/book/${item.id}` : `/ebook/${item.id}`;
}

/** The one pill a tile shows: the first rule that applies. */
export function cardPill(item: CardItem, reading = false): Pill {
  if (item.kind === 'book') {
    const available = item.available_count ?? 0;
    return available > 0 ? { tone: 'ok', text: `${available} available` } : { tone: 'danger', text: 'All on loan' };
  }
  if (item.requires_loan && (item.available_licenses ?? 0) > 0) return { tone: 'ok', text: `${item.available_licenses} to borrow` };
  if (item.requires_loan) return { tone: 'warn', text: 'Waitlist' };
  if (item.tablet_only) return { tone: 'info', text: 'Tablet only' };
  if (reading) return { tone: 'warn', text: 'Reading' };
  return { tone: 'info', text: 'eBook' };
}

export function cardByline(item: CardItem): string {
  return (item.author || 'Unknown author') + (item.year ? ` · ${item.year}` : '');
}

export class AppBookCard extends LitElement {
  static override properties = {
    item: { attribute: false },
    reading: { type: Boolean },
  };

  static override styles = [sharedStyles, bookCardStyles];

  declare item: CardItem;
  declare reading: boolean;

  constructor() {
    super();
    this.reading = false;
  }

  protected override render(): unknown {
    const item = this.item;
    if (!item) return nothing;
    const pill = cardPill(item, this.reading);
    return html`<a href=${cardLink(item)}>
      <app-cover .item=${item}></app-cover>
      <span class="title">${item.title}</span>
      <span class="by">${cardByline(item)}</span>
      <span class="pill ${pill.tone}">${pill.text}</span>
    </a>`;
  }
}
customElements.define('app-book-card', AppBookCard);

declare global {
  interface HTMLElementTagNameMap {
    'app-book-card': AppBookCard;
  }
}
