// Short messages at the bottom of the window.

import { html, LitElement } from 'lit';
import { toasterStyles } from './app-toaster.styles';

export const TOAST_MS = 2800;

export type ToastColour = 'success' | 'danger';

export class AppToaster extends LitElement {
  static override styles = toasterStyles;

  private toasts: { id: number; message: string; colour?: ToastColour | undefined }[] = [];
  private nextId = 1;

  add(message: string, colour?: ToastColour): void {
    const id = this.nextId++;
    this.toasts = [...this.toasts, { id, message, colour }];
    this.requestUpdate();
    setTimeout(() => {
      this.toasts = this.toasts.filter((toast) => toast.id !== id);
      this.requestUpdate();
    }, TOAST_MS);
  }

  protected override render(): unknown {
    return this.toasts.map(
      (toast) => html`<div class="toast ${toast.colour ?? ''}" role=${toast.colour === 'danger' ? 'alert' : 'status'}>
        ${toast.message}
      </div>`,
    );
  }
}
customElements.define('app-toaster', AppToaster);

declare global {
  interface HTMLElementTagNameMap {
    'app-toaster': AppToaster;
  }
}
