// A book cover: always a generated cover first, with the real image laid over it once it loads.

import { css, html, LitElement, nothing } from 'lit';
import { coverColour } from '../../lib/format';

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

  static override styles = css`
    :host {
      display: block;
      position: relative;
      aspect-ratio: 2 / 3;
      border-radius: 6px 10px 10px 6px;
      overflow: hidden;
      font-family: var(--tw-font-ui);
      box-shadow: 0 2px 8px rgba(20, 32, 27, 0.18);
    }
    .generated {
      position: absolute;
      inset: 0;
      display: flex;
      flex-direction: column;
      gap: 6px;
      padding: 10% 10% 10% 16%;
      color: #fff;
    }
    .generated::before {
      content: '';
      position: absolute;
      top: 0;
      bottom: 0;
      left: 0;
      width: 8%;
      background: rgba(0, 0, 0, 0.22);
    }
    .type { font-size: 9px; font-weight: 700; letter-spacing: 0.08em; text-transform: uppercase; opacity: 0.85; }
    .title {
      font-family: var(--tw-font-display);
      font-weight: 600;
      font-size: 15px;
      line-height: 1.15;
      display: -webkit-box;
      -webkit-line-clamp: 5;
      -webkit-box-orient: vertical;
      overflow: hidden;
      overflow-wrap: anywhere;
    }
    .author { margin-top: auto; font-size: 11px; opacity: 0.9; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
    :host([large]) .type { font-size: 12px; }
    :host([large]) .title { font-size: 24px; }
    :host([large]) .author { font-size: 14px; }
    img {
      position: absolute;
      inset: 0;
      width: 100%;
      height: 100%;
      object-fit: cover;
      opacity: 0;
      transition: opacity 0.25s ease;
    }
    img.loaded { opacity: 1; }
    /* The small list form (40 px wide) shows only the colour. */
    :host(.small) .generated > * { display: none; }
    @media (prefers-reduced-motion: reduce) {
      img { transition: none; }
    }
  `;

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
      ${item.cover_url && !this.failed
        ? html`<img
            src=${item.cover_url}
            alt=""
            loading="lazy"
            class=${this.loaded ? 'loaded' : ''}
            @load=${(event: Event) => this.onLoad(event)}
            @error=${() => (this.failed = true)}
          />`
        : nothing}`;
  }
}
customElements.define('app-cover', AppCover);

declare global {
  interface HTMLElementTagNameMap {
    'app-cover': AppCover;
  }
}
