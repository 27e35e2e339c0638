// A QR Code in a white box, redrawn whenever its value changes.

import { css, html, LitElement, svg } from 'lit';
import { qrPath } from './qr-svg';

export class AppQrCode extends LitElement {
  static override properties = { value: { type: String } };

  static override styles = css`
    :host { display: inline-block; width: 120px; }
    .box {
      display: flex;
      align-items: center;
      justify-content: center;
      aspect-ratio: 1;
      padding: 6px;
      border-radius: 6px;
      background: #fff;
      color: #000;
      font-family: var(--tw-font-mono);
      font-size: 12px;
      overflow-wrap: anywhere;
    }
    svg { width: 100%; height: 100%; display: block; }
  `;

  declare value: string;

  constructor() {
    super();
    this.value = '';
  }

  protected override render(): unknown {
    const qr = qrPath(this.value ?? '');
    if (!qr) return html`<div class="box">${this.value}</div>`;
    return html`<div class="box">
      <svg viewBox="0 0 ${qr.size} ${qr.size}" shape-rendering="crispEdges" role="img" aria-label="QR code ${this.value}">
        ${svg`<rect width=${qr.size} height=${qr.size} fill="#fff"></rect><path d=${qr.path} fill="#000"></path>`}
      </svg>
    </div>`;
  }
}
customElements.define('app-qr-code', AppQrCode);

declare global {
  interface HTMLElementTagNameMap {
    'app-qr-code': AppQrCode;
  }
}
