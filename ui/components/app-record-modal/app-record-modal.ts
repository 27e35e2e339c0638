// Details of a title found online that cannot be read here: what is known of it, why it cannot be
// read, and for staff the way to add it as a print book.

import { css, html, LitElement, nothing } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import type { OtherResult } from '../../data/online';
import { sourceLabel } from '../../lib/format';
import { iconSvg } from '../../lib/icons';
import { sharedStyles } from '../../lib/styles';
import '../app-cover/app-cover';

export const BORROW_TEXT =
  "This book is still under copyright. Open Library lends a digital copy only to people signed in to their own Open Library account, so it can't be read inside Tomewright.";
export const RECORD_TEXT = 'There is no free digital copy of this book online — only its catalog record.';
export const ASK_TEXT = ' Ask the librarian whether the library has a print copy.';

export function accessText(record: Pick<OtherResult, 'access'>): string {
  return (record.access === 'borrow' ? BORROW_TEXT : RECORD_TEXT) + ASK_TEXT;
}

export class AppRecordModal extends LitElement {
  static override styles = [
    sharedStyles,
    css`
      dialog {
        width: min(600px, calc(100vw - 24px));
        max-height: calc(100vh - 24px);
        padding: 20px 22px;
        border: none;
        border-radius: var(--tw-radius);
        background: var(--tw-surface);
        color: var(--tw-text);
        box-shadow: 0 18px 48px rgba(20, 32, 27, 0.28);
      }
      dialog::backdrop { background: rgba(20, 32, 27, 0.45); }
      header { display: flex; justify-content: space-between; align-items: center; gap: 12px; margin-bottom: 14px; }
      h2 { font-size: 22px; }
      .body { display: flex; gap: 18px; }
      app-cover { width: 120px; flex: none; }
      .eyebrow { margin: 0; font-size: 12.5px; font-weight: 700; text-transform: uppercase; letter-spacing: 0.06em; color: var(--tw-accent-text); }
      h3 { font-size: 21px; margin: 4px 0; }
      dl { display: grid; grid-template-columns: auto 1fr; gap: 4px 12px; margin: 12px 0; font-size: 14px; }
      dt { color: var(--tw-muted); }
      dd { margin: 0; }
      .box { display: flex; gap: 10px; padding: 10px 14px; border-radius: var(--tw-radius); background: var(--tw-info-soft); color: var(--tw-info); font-size: 14px; margin-top: 12px; }
      .staff { margin-top: 14px; display: flex; flex-direction: column; gap: 8px; align-items: flex-start; }
      .staff p { margin: 0; font-size: 14px; color: var(--tw-muted); }
      @media (max-width: 599px) {
        .body { flex-direction: column; }
      }
    `,
  ];

  record!: OtherResult;
  staff = false;
  private settle: (value: 'add' | null) => void = () => undefined;
  private returnFocus: HTMLElement | null = null;

  static open(record: OtherResult, staff: boolean): Promise<'add' | null> {
    const element = document.createElement('app-record-modal');
    element.record = record;
    element.staff = staff;
    element.returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    document.body.append(element);
    return new Promise((resolve) => {
      element.settle = resolve;
      void element.updateComplete.then(() => {
        const dialog = element.renderRoot.querySelector('dialog');
        dialog?.showModal();
        element.renderRoot.querySelector<HTMLElement>('button')?.focus();
      });
    });
  }

  private finish(value: 'add' | null): void {
    this.renderRoot.querySelector('dialog')?.close();
    this.remove();
    this.returnFocus?.focus();
    this.settle(value);
  }

  protected override render(): unknown {
    const record = this.record;
    const facts: [string, string | number | null | undefined, boolean][] = [
      ['Year', record.year, true],
      ['Publisher', record.publisher, true],
      ['ISBN', record.isbn, true],
      ['Subject', record.subject, false],
      ['Call number', record.call_number, false],
    ];
    return html`<dialog
      aria-labelledby="record-heading"
      @cancel=${(event: Event) => {
        event.preventDefault();
        this.finish(null);
      }}
    >
      <header>
        <h2 id="record-heading">Book details</h2>
        <button type="button" class="ghost" @click=${() => this.finish(null)}>Close</button>
      </header>
      <div class="body">
        <app-cover .item=${record} label="Record"></app-cover>
        <div>
          <p class="eyebrow">${sourceLabel(record.source)}</p>
          <h3>${record.title}</h3>
          <div class="muted">${record.author || 'Unknown author'}</div>
          <dl>
            ${facts
              .filter(([, value, always]) => always || (value !== null && value !== undefined && value !== ''))
              .map(
                ([name, value]) => html`<dt>${name}</dt><dd>${value === null || value === undefined || value === '' ? '—' : value}</dd>`,
              )}
          </dl>
          ${record.description ? html`<p>${record.description}</p>` : nothing}
        </div>
      </div>
      <div class="box">
        <span class="icon" aria-hidden="true">${unsafeSVG(iconSvg('lock-outline'))}</span><span>${accessText(record)}</span>
      </div>
      ${
        this.staff
          ? html`<div class="staff">
            <button type="button" class="primary" @click=${() => this.finish('add')}>Add as print book</button>
            <p>If the library owns a copy, add it so patrons can borrow it at the QR Desk.</p>
          </div>`
          : nothing
      }
    </dialog>`;
  }
}
customElements.define('app-record-modal', AppRecordModal);

declare global {
  interface HTMLElementTagNameMap {
    'app-record-modal': AppRecordModal;
  }
}
