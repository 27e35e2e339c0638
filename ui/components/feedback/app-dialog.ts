// The modal dialog behind confirm, choose, prompt and the action sheet: a native modal <dialog>, so
// focus stays inside it and Escape cancels; focus goes back where it was when it closes.

import { html, LitElement, nothing } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import { iconSvg } from '../../lib/icons';
import { sharedStyles } from '../../lib/styles';
import { dialogStyles } from './app-dialog.styles';

export interface SheetButton {
  text: string;
  icon?: string;
  role?: 'destructive' | 'cancel';
}

export type DialogRequest =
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
  static override styles = [sharedStyles, dialogStyles];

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

declare global {
  interface HTMLElementTagNameMap {
    'app-dialog': AppDialog;
  }
}
