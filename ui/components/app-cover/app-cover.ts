// A book cover: always a generated cover first, with the real image laid over it once it loads.

import { html, LitElement, nothing } from 'lit';
import { coverColour } from '../../lib/format';
import { coverStyles } from './app-cover.styles';

export interface CoverItem {
  title: string;
  author?: string | null;
  cover_url?: string | null;
  material_type?: string | null;
}

/** Images this small are placeholders from the cover service, not covers. */
export const MIN_COVER_PIXELS = 10;

export function coverTypeLine(item: CoverItem, label?: string | null): string {
  return label || item.material_type || 'Print book';
}

export function coverBackground(item: CoverItem): string {
  return coverColour(item.title + (item.author ? item.author : ''));
}

export class AppCover extends LitElement {
  static override properties = {
    item: { attribute: false },
    large: { type: Boolean, reflect: true },
    label: { type: String },
    loaded: { state: true },
    failed: { state: true },
  };

  static override styles = coverStyles;

  declare item: CoverItem;
  declare large: boolean;
  declare label: string | null;
  declare loaded: boolean;
  declare failed: boolean;
  private lastUrl: string | null | undefined;

  constructor() {
    super();
    this.large = false;
    this.label = null;
    this.loaded = false;
    this.failed = false;
  }

  protected override willUpdate(): void {
    // A new cover address starts over.
    if (this.item && this.item.cover_url !== this.lastUrl) {
      this.lastUrl = this.item.cover_url;
      this.loaded = false;
      this.failed = false;
    }
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.resize = new ResizeObserver(([entry]) => this.classList.toggle('small', (entry?.contentRect.width ?? 100) <= 48));
    this.resize.observe(this);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.resize?.disconnect();
  }

  private resize: ResizeObserver | null = null;

  private onLoad(event: Event): void {
    const image = event.target as HTMLImageElement;
    if (image.naturalWidth < MIN_COVER_PIXELS || image.naturalHeight < MIN_COVER_PIXELS) this.failed = true;
    else this.loaded = true;
  }

  protected override render(): unknown {
    const item = this.item;
    if (!item) return nothing;
    return html`<div class="generated" style="background:${coverBackground(item)}" aria-hidden="true">
        <span class="type">${coverTypeLine(item, this.label)}</span>
        <span class="title">${item.title}</span>
        ${item.author ? html`<span class="author">${item.author}</span>` : nothing}
      </div>
      ${
        item.cover_url && !this.failed
          ? html`<img
            src=${item.cover_url}
            alt=""
            loading="lazy"
            class=${this.loaded ? 'loaded' : ''}
            @load=${(event: Event) => this.onLoad(event)}
            @error=${() => (this.failed = true)}
          />`
          : nothing
      }`;
  }
}
customElements.define('app-cover', AppCover);

declare global {
  interface HTMLElementTagNameMap {
    'app-cover': AppCover;
  }
}
