// The small feedback dialogs and toasts that screens use. Dialogs are native modal <dialog>s, so focus
// stays inside them and Escape cancels; focus goes back where it was when they close.

import { css, html, LitElement, nothing } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import { errorText } from '../../data/errors';
import { iconSvg } from '../../lib/icons';
import { sharedStyles } from '../../lib/styles';

export const TOAST_MS = 2800;

export type ToastColour = 'success' | 'danger';

export interface SheetButton {
  text: string;
  icon?: string;
  role?: 'destructive' | 'cancel';
}

type DialogRequest =
  | { kind: 'confirm'; header: string; message: string; confirmLabel: string; dangerous: boolean }
  | { kind: 'choose'; header: string; options: string[]; current: string | null; confirmLabel: string }
  | { kind: 'prompt'; header: string; placeholder: string; value: string; inputType: string }
  | { kind: 'sheet'; header: string; subHeader: string; buttons: SheetButton[] };

/** The element that has focus, looking inside shadow roots. */
function deepActiveElement(): HTMLElement | null {
  let active = document.activeElement;
  while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
  return active instanceof HTMLElement ? active : null;
}

let dialogCount = 0;

export class AppDialog extends LitElement {
  static override styles = [
    sharedStyles,
    css`
      dialog {
        border: none;
        border-radius: var(--tw-radius);
        padding: 0;
        width: min(420px, calc(100vw - 32px));
        background: var(--tw-surface);
        color: var(--tw-text);
        box-shadow: 0 18px 48px rgba(20, 32, 27, 0.28);
      }
      dialog.sheet {
        margin: auto auto 16px;
        width: min(480px, calc(100vw - 24px));
      }
      dialog::backdrop { background: rgba(20, 32, 27, 0.45); }
      form { display: flex; flex-direction: column; gap: 14px; padding: 20px; margin: 0; }
      h2 { font-size: 21px; }
      .sub { margin-top: -8px; color: var(--tw-muted); font-size: 14px; }
      p { margin: 0; }
      .actions { display: flex; justify-content: flex-end; gap: 8px; flex-wrap: wrap; }
      fieldset { border: none; margin: 0; padding: 0; display: flex; flex-direction: column; gap: 4px; }
      .option { display: flex; align-items: center; gap: 10px; padding: 8px 4px; font-weight: 500; cursor: pointer; }
      .option input { width: auto; accent-color: var(--tw-brand); }
      .sheet-list { display: flex; flex-direction: column; gap: 4px; }
      .sheet-list button {
        justify-content: flex-start;
        background: transparent;
        font-weight: 500;
        width: 100%;
      }
      .sheet-list button:hover { background: var(--tw-sunken); }
      .sheet-list button.destructive { color: var(--tw-danger); }
      .sheet-list button.cancel { justify-content: center; border-top: 1px solid var(--tw-line); border-radius: 0 0 var(--tw-radius) var(--tw-radius); }
    `,
  ];

  request!: DialogRequest;
  private settle: (value: unknown) => void = () => undefined;
  private returnFocus: HTMLElement | null = null;
  private settled = false;
  private readonly headingId = `tw-dialog-${++dialogCount}`;

  static open(request: DialogRequest): Promise<unknown> {
    const element = document.createElement('app-dialog');
    element.request = request;
    element.returnFocus = deepActiveElement();
    document.body.append(element);
    return new Promise((resolve) => {
      element.settle = resolve;
      void element.updateComplete.then(() => element.show());
    });
  }

  private get dialog(): HTMLDialogElement {
    return this.renderRoot.querySelector('dialog') as HTMLDialogElement;
  }

  private show(): void {
    this.dialog.showModal();
    const first =
      this.renderRoot.querySelector<HTMLElement>('input:checked') ??
      this.renderRoot.querySelector<HTMLElement>('input') ??
      this.renderRoot.querySelector<HTMLElement>('[data-autofocus]');
    first?.focus();
  }

  private finish(value: unknown): void {
    if (this.settled) return;
    this.settled = true;
    if (this.dialog.open) this.dialog.close();
    this.remove();
    this.returnFocus?.focus();
    this.settle(value);
  }

  private submit(event: Event): void {
    event.preventDefault();
    const request = this.request;
    if (request.kind === 'confirm') this.finish(true);
    else if (request.kind === 'choose') {
      const picked = this.renderRoot.querySelector<HTMLInputElement>('input[name="choice"]:checked');
      this.finish(picked ? picked.value : request.current);
    } else if (request.kind === 'prompt') {
      this.finish(this.renderRoot.querySelector<HTMLInputElement>('input')?.value ?? '');
    }
  }

  private cancelValue(): unknown {
    return this.request.kind === 'confirm' ? false : null;
  }

  protected override render(): unknown {
    const request = this.request;
    const cancel = html`<button type="button" class="ghost" @click=${() => this.finish(this.cancelValue())}>Cancel</button>`;
    let content: unknown;
    if (request.kind === 'sheet') {
      content = html`
        ${request.subHeader ? html`<p class="sub">${request.subHeader}</p>` : nothing}
        <div class="sheet-list">
          ${request.buttons.map(
            (button, index) => html`<button
              type="button"
              class=${button.role ?? ''}
              ?data-autofocus=${index === 0}
              @click=${() => this.finish(button.role === 'cancel' ? null : index)}
            >
              ${button.icon ? html`<span class="icon" aria-hidden="true">${unsafeSVG(iconSvg(button.icon))}</span>` : nothing}
              ${button.text}
            </button>`,
          )}
        </div>`;
    } else if (request.kind === 'confirm') {
      content = html`<p>${request.message}</p>
        <div class="actions">
          ${cancel}
          <button type="submit" class=${request.dangerous ? 'danger' : 'primary'} data-autofocus>${request.confirmLabel}</button>
        </div>`;
    } else if (request.kind === 'choose') {
      content = html`<fieldset>
          <legend class="visually-hidden">${request.header}</legend>
          ${request.options.map(
            (option) => html`<label class="option">
              <input type="radio" name="choice" .value=${option} ?checked=${option === request.current} />${option}
            </label>`,
          )}
        </fieldset>
        <div class="actions">${cancel}<button type="submit" class="primary">${request.confirmLabel}</button></div>`;
    } else {
      content = html`<input
          type=${request.inputType}
          aria-label=${request.header}
          placeholder=${request.placeholder}
          .value=${request.value}
        />
        <div class="actions">${cancel}<button type="submit" class="primary">OK</button></div>`;
    }
    return html`<dialog
      class=${request.kind === 'sheet' ? 'sheet' : ''}
      aria-labelledby=${this.headingId}
      @cancel=${(event: Event) => {
        event.preventDefault();
        this.finish(this.cancelValue());
      }}
    >
      <form method="dialog" @submit=${(event: Event) => this.submit(event)}>
        <h2 id=${this.headingId}>${request.header}</h2>
        ${content}
      </form>
    </dialog>`;
  }
}
customElements.define('app-dialog', AppDialog);

export class AppToaster extends LitElement {
  static override styles = css`
    :host {
      position: fixed;
      left: 50%;
      bottom: calc(24px + var(--tw-toast-offset, 0px));
      transform: translateX(-50%);
      z-index: 900;
      display: flex;
      flex-direction: column;
      align-items: center;
      gap: 8px;
      pointer-events: none;
      font-family: var(--tw-font-ui);
    }
    .toast {
      max-width: min(520px, calc(100vw - 32px));
      padding: 12px 18px;
      border-radius: var(--tw-radius);
      background: var(--tw-text);
      color: #fff;
      font-weight: 500;
      box-shadow: 0 8px 24px rgba(20, 32, 27, 0.25);
    }
    .toast.success { background: var(--tw-ok); }
    .toast.danger { background: var(--tw-danger); }
  `;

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

function toaster(): AppToaster {
  let element = document.querySelector('app-toaster');
  if (!element) {
    element = document.createElement('app-toaster');
    document.body.append(element);
  }
  return element;
}

/** A short message at the bottom of the window for 2.8 seconds. */
export function toast(message: string, colour?: ToastColour): void {
  toaster().add(message, colour);
}

/** The failure's one-sentence text as a danger toast. */
export function error(failure: unknown): void {
  toast(errorText(failure), 'danger');
}

export async function confirm(header: string, message: string, confirmLabel = 'OK', dangerous = false): Promise<boolean> {
  return (await AppDialog.open({ kind: 'confirm', header, message, confirmLabel, dangerous })) === true;
}

export async function choose(
  header: string,
  options: string[],
  current: string | null,
  confirmLabel = 'OK',
): Promise<string | null> {
  return (await AppDialog.open({ kind: 'choose', header, options, current, confirmLabel })) as string | null;
}

export async function prompt(header: string, placeholder: string, value = '', inputType = 'text'): Promise<string | null> {
  return (await AppDialog.open({ kind: 'prompt', header, placeholder, value, inputType })) as string | null;
}

/** An action sheet; gives the index of the chosen button, or null when cancelled. */
export async function actionSheet(header: string, subHeader: string, buttons: SheetButton[]): Promise<number | null> {
  return (await AppDialog.open({ kind: 'sheet', header, subHeader, buttons })) as number | null;
}

declare global {
  interface HTMLElementTagNameMap {
    'app-dialog': AppDialog;
    'app-toaster': AppToaster;
  }
}
