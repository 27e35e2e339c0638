// The QR Desk: a librarian scans a patron's card, then a copy's QR label, confirms and gets a
// receipt; in return mode one scan takes a copy back. A signed-in patron uses the same screen to
// borrow and return on their own, without the card step.
//
// A desk runs all day with a hand-held reader that types its codes, so a fast burst of keys ending
// in Enter is taken as a scan wherever the focus is (except in another text field).

import { html, LitElement, nothing } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import '../../components/app-cover/app-cover';
import '../../components/app-scanner/app-scanner';
import { toast } from '../../components/feedback/feedback';
import type { User } from '../../data/auth';
import {
  borrowCopy,
  checkBorrow,
  deskCode,
  identifyPatron,
  returnCopy,
  type BorrowCheck,
  type DeskPatron,
  type ReturnAnswer,
} from '../../data/desk';
import { errorText } from '../../data/errors';
import type { LoanRecord } from '../../data/loans';
import { session } from '../../data/session';
import { formatDate, initialOf, isStaffRole, money } from '../../lib/format';
import { iconSvg } from '../../lib/icons';
import { KeyBurst, typesText } from '../../lib/key-burst';
import { navigate } from '../../lib/navigation';
import { sharedStyles } from '../../lib/styles';
import { deskStyles } from './desk-page.styles';
import { booksOut, deskStep, fineLabel, lateness, shownSteps, type DeskStep } from './desk-state';

export type Receipt = { kind: 'borrow'; loan: LoanRecord } | { kind: 'return'; loan: LoanRecord; answer: ReturnAnswer };

/** Vibration of a refused scan, so the librarian notices without looking. */
const REFUSED_PATTERN = [40, 60, 40];

export class DeskPage extends LitElement {
  static override properties = {
    heading: { type: String },
    mode: { type: String },
    patron: { state: true },
    check: { state: true },
    receipt: { state: true },
    error: { state: true },
    busy: { state: true },
    visible: { state: true },
    typed: { state: true },
  };

  static override styles = [sharedStyles, deskStyles];

  declare heading: string;
  /** "return" opens the desk in return mode; anything else borrows. */
  declare mode: string;
  declare patron: DeskPatron | null;
  declare check: BorrowCheck | null;
  declare receipt: Receipt | null;
  declare error: string;
  declare busy: boolean;
  declare visible: boolean;
  declare typed: string;

  private readonly burst = new KeyBurst();

  constructor() {
    super();
    this.heading = '';
    this.mode = 'borrow';
    this.patron = null;
    this.check = null;
    this.receipt = null;
    this.error = '';
    this.busy = false;
    this.visible = false;
    this.typed = '';
  }

  override connectedCallback(): void {
    super.connectedCallback();
    this.visible = !document.hidden;
    document.addEventListener('keydown', this.onKey);
    document.addEventListener('visibilitychange', this.onVisibility);
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.visible = false;
    document.removeEventListener('keydown', this.onKey);
    document.removeEventListener('visibilitychange', this.onVisibility);
  }

  // A hidden window has no use for the camera.
  private readonly onVisibility = (): void => {
    this.visible = this.isConnected && !document.hidden;
  };

  private get user(): User | null {
    return session.user;
  }

  private get staff(): boolean {
    return isStaffRole(this.user?.role);
  }

  private get returnMode(): boolean {
    return this.mode === 'return';
  }

  get step(): DeskStep {
    return deskStep({
      returnMode: this.returnMode,
      staff: this.staff,
      hasPatron: this.patron !== null,
      hasCheck: this.check !== null,
      hasReceipt: this.receipt !== null,
    });
  }

  private get wantingCard(): boolean {
    return this.step === 1;
  }

  private get scanning(): boolean {
    return this.visible && (this.step === 1 || this.step === 2) && !this.busy;
  }

  private get loanDays(): number {
    return session.config?.loan_days ?? 7;
  }

  private get currency(): string {
    return session.config?.currency_symbol ?? '₱';
  }

  // ---- keyboard -------------------------------------------------------------------------------

  private readonly onKey = (event: KeyboardEvent): void => {
    // A dialog over the desk owns the keyboard.
    if (document.querySelector('app-dialog')) return;
    const target = event.composedPath()[0];
    if (event.key === 'Escape' && this.step === 3 && !this.busy) {
      event.preventDefault();
      this.cancelCheck();
      return;
    }
    if (typesText(target) || event.ctrlKey || event.metaKey || event.altKey) {
      this.burst.reset();
      return;
    }
    const code = this.burst.key(event.key, event.timeStamp);
    if (code === null) return;
    // The Enter that ends a burst must not also press the button that has the focus.
    event.preventDefault();
    this.scannedByKeyboard(code);
  };

  /** A reader's code works at every step: it drops an unconfirmed check or starts the next item after a receipt. */
  private scannedByKeyboard(code: string): void {
    if (this.busy) return;
    if (this.step === 3) this.check = null;
    else if (this.step === 4) this.another();
    this.typed = code;
    void this.handle(code);
  }

  // ---- actions --------------------------------------------------------------------------------

  async handle(text: string): Promise<void> {
    if (this.busy) return;
    const code = deskCode(text);
    this.error = '';
    this.busy = true;
    try {
      if (this.wantingCard) {
        this.patron = await identifyPatron(code);
      } else if (!this.returnMode) {
        this.check = await checkBorrow(code, this.staff ? (this.patron?.library_number ?? null) : null);
      } else {
        const answer = await returnCopy(code);
        this.receipt = { kind: 'return', loan: answer.data, answer };
        toast(`${answer.data.book.title} returned`, 'success');
      }
      this.typed = '';
    } catch (failure) {
      this.error = errorText(failure);
      navigator.vibrate?.(REFUSED_PATTERN);
    } finally {
      this.busy = false;
    }
    await this.focusNext();
  }

  async confirm(): Promise<void> {
    const check = this.check;
    if (this.busy || !check) return;
    this.error = '';
    this.busy = true;
    try {
      const loan = await borrowCopy(check.copy.code, this.staff ? (this.patron?.library_number ?? null) : null);
      this.receipt = { kind: 'borrow', loan };
      if (this.patron) this.patron = { ...this.patron, active_loans_count: (this.patron.active_loans_count ?? 0) + 1 };
      toast(`Borrowed · return by ${formatDate(loan.due_at)}`, 'success');
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.busy = false;
    }
    await this.focusNext();
  }

  private cancelCheck(): void {
    this.check = null;
    this.error = '';
    void this.focusNext();
  }

  /** Back to the first step; "Borrow another" keeps the patron whose card was read. */
  reset(keepPatron = false): void {
    if (!keepPatron) this.patron = null;
    this.check = null;
    this.receipt = null;
    this.error = '';
    this.typed = '';
    this.burst.reset();
  }

  private another(): void {
    this.reset(this.receipt?.kind === 'borrow');
  }

  private setMode(mode: 'borrow' | 'return'): void {
    if (this.mode === mode) return;
    this.mode = mode;
    this.reset();
  }

  private resetAndFocus(keepPatron = false): void {
    this.reset(keepPatron);
    void this.focusNext();
  }

  /** After every request the keyboard goes where the next action is: the code field while it takes codes. */
  private async focusNext(): Promise<void> {
    await this.updateComplete;
    const field = this.renderRoot.querySelector<HTMLInputElement>('input[name="code"]');
    if (field && !field.disabled) {
      field.focus();
      return;
    }
    this.renderRoot.querySelector<HTMLElement>('[data-next]')?.focus();
  }

  private submitTyped(event: Event): void {
    event.preventDefault();
    const text = this.typed.trim();
    if (text) void this.handle(text);
  }

  private printReceipt(): void {
    window.print();
  }

  // ---- rendering ------------------------------------------------------------------------------

  private icon(name: string): unknown {
    return html`<span class="icon" aria-hidden="true">${unsafeSVG(iconSvg(name))}</span>`;
  }

  private renderHeader(): unknown {
    const camera = `Physical books are borrowed here only. The tablet camera reads the QR label inside the book${
      this.staff ? ' and the library card' : ''
    }. Loan period is ${this.loanDays} days.`;
    return html`<header class="head">
      <div>
        <p class="eyebrow">QR Desk</p>
        <h1>${this.returnMode ? 'Return a book' : 'Borrow a book'}</h1>
        <p class="muted lead">${camera}</p>
      </div>
      <div class="switch" role="group" aria-label="Desk mode">
        <button type="button" aria-pressed=${this.returnMode ? 'false' : 'true'} @click=${() => this.setMode('borrow')}>Borrow</button>
        <button type="button" aria-pressed=${this.returnMode ? 'true' : 'false'} @click=${() => this.setMode('return')}>Return</button>
      </div>
    </header>`;
  }

  private renderSteps(): unknown {
    return html`<ol class="steps" aria-label="Steps">
      ${shownSteps(this.returnMode, this.staff, this.step).map(
        (step) => html`<li class=${step.state} aria-current=${step.state === 'current' ? 'step' : nothing}>
          ${step.state === 'done' ? this.icon('checkmark') : nothing}${step.label}
        </li>`,
      )}
    </ol>`;
  }

  private renderScanArea(): unknown {
    const step = this.step;
    const closed = step >= 3;
    const label = this.receipt ? 'Scan complete' : this.wantingCard ? 'Align library card' : 'Align book QR label';
    return html`<section class="scan-area" aria-label="Scanner">
      <app-scanner
        .active=${this.scanning}
        ?square=${!this.wantingCard}
        mode=${this.returnMode ? 'Return · camera' : 'Borrow · camera'}
        label=${label}
        @scanned=${(event: CustomEvent<string>) => void this.handle(event.detail)}
      ></app-scanner>
      <form class="entry" novalidate @submit=${(event: Event) => this.submitTyped(event)}>
        <label class="visually-hidden" for="desk-code">${this.wantingCard ? 'Control Number' : 'Book code'}</label>
        <input
          id="desk-code"
          name="code"
          class="mono"
          autocomplete="off"
          autocapitalize="characters"
          autocorrect="off"
          spellcheck="false"
          placeholder=${this.wantingCard ? 'or type the Control Number' : 'or type the code, e.g. TW-000001'}
          ?disabled=${closed}
          .value=${this.typed}
          @input=${(event: Event) => (this.typed = (event.target as HTMLInputElement).value)}
        />
        <button type="submit" class="primary" ?disabled=${closed || this.busy}>Enter</button>
      </form>
      ${this.error ? html`<div class="error" role="alert">${this.error}</div>` : nothing}
    </section>`;
  }

  private renderPerson(): unknown {
    if (this.returnMode) return nothing;
    const person = this.staff ? this.patron : this.user;
    if (!person) return nothing;
    const line = [person.category, person.library_number].filter(Boolean).join(' · ');
    const out = this.staff && this.patron ? booksOut(this.patron.active_loans_count) : '';
    return html`<div class="person">
      <span class="avatar" aria-hidden="true">${initialOf(person.name)}</span>
      <div class="who">
        <strong>${person.name}</strong>
        <span class="muted mono small">${line}</span>
        ${out ? html`<span class="small">${out}</span>` : nothing}
      </div>
      <span class="pill ok">${this.staff ? 'Card read' : 'Signed in'}</span>
    </div>`;
  }

  private renderWaiting(): unknown {
    const instruction = this.wantingCard
      ? 'Hold the barcode or QR on the library card inside the frame.'
      : this.returnMode
        ? 'Scan the QR label of the book being returned. Tomewright finds the open loan and puts the copy back on the shelf count.'
        : 'Open the book to the inside cover and hold the QR label inside the frame.';
    return html`<p class="eyebrow">${this.wantingCard ? 'Waiting for library card' : 'Waiting for book QR'}</p>
      ${this.renderPerson()}
      <p class="instruction">${instruction}</p>
      ${this.busy ? html`<span class="spinner dark" role="progressbar" aria-label="Checking the code"></span>` : nothing}
      ${
        this.staff && this.patron && !this.returnMode
          ? html`<button type="button" class="link" @click=${() => this.resetAndFocus()}>Scan a different card</button>`
          : nothing
      }`;
  }

  private renderBook(book: { title: string; author?: string | null; cover_url?: string | null }, line: string): unknown {
    return html`<div class="book">
      <app-cover class="cover" .item=${book}></app-cover>
      <div>
        <h2 class="title">${book.title}</h2>
        <p class="muted">${line}</p>
      </div>
    </div>`;
  }

  private renderCheck(check: BorrowCheck): unknown {
    return html`<p class="eyebrow">Confirm borrow</p>
      ${this.renderBook(check.book, `${check.book.author ?? 'Unknown author'} · ${check.copy.code}`)}
      <dl class="lines">
        <div><dt>Borrower</dt><dd>${check.patron.name} · <span class="mono">${check.patron.library_number}</span></dd></div>
        <div><dt>Borrowed</dt><dd>${formatDate(check.borrowed_at)}</dd></div>
        <div class="total"><dt>Return by</dt><dd>${formatDate(check.due_at)}</dd></div>
      </dl>
      <div class="actions">
        <button type="button" class="primary" data-next ?disabled=${this.busy} aria-busy=${this.busy ? 'true' : 'false'} @click=${() => void this.confirm()}>
          ${this.busy ? html`<span class="spinner" role="progressbar" aria-label="Lending the copy"></span>` : nothing}Confirm borrow
        </button>
        <button type="button" class="ghost" ?disabled=${this.busy} @click=${() => this.cancelCheck()}>Cancel</button>
      </div>`;
  }

  private renderReturnLines(answer: ReturnAnswer): unknown {
    const loan = answer.data;
    const fine = answer.fine;
    return html`<div class="total"><dt>Returned</dt><dd>${formatDate(loan.returned_at)} · ${lateness(loan.days_late)}</dd></div>
      ${
        fine
          ? html`<div class="fine"><dt>${fineLabel(fine.days_overdue)}</dt><dd>${money(fine.amount, this.currency)}</dd></div>
            <p class="note">
              Collect it now or later from the patron's page. Unpaid fines for this patron: ${money(fine.unpaid_total, this.currency)}.
            </p>`
          : nothing
      }`;
  }

  private renderReturnPlace(answer: ReturnAnswer): unknown {
    const hold = answer.hold;
    if (hold) {
      return html`<div class="hold" role="alert">
        ${this.icon('bookmark')}
        <div>
          <strong>Put this copy on the hold shelf</strong>
          <p>Reserved by ${hold.patron.name} (<span class="mono">${hold.patron.library_number}</span>) · pickup until ${formatDate(hold.expires_at)}</p>
        </div>
      </div>`;
    }
    const shelf = answer.data.book.shelf_location || 'The shelf';
    return html`<p class="note">
      Please place the book on the return cart. ${shelf} now shows ${answer.available_count} of ${answer.copies_count} available.
    </p>`;
  }

  private renderReceipt(receipt: Receipt): unknown {
    const loan = receipt.loan;
    const borrowed = receipt.kind === 'borrow';
    return html`<div class="receipt" id="receipt">
        <span class="big-check" aria-hidden="true">${unsafeSVG(iconSvg('checkmark'))}</span>
        <p class="eyebrow">${borrowed ? 'Borrowed' : 'Returned'} · <span class="mono">${loan.reference}</span></p>
        ${this.renderBook(loan.book, `${loan.patron.name} · ${loan.patron.library_number}`)}
        <dl class="lines">
          <div><dt>Borrowed</dt><dd>${formatDate(loan.borrowed_at)}</dd></div>
          <div><dt>Due</dt><dd>${formatDate(loan.due_at)}</dd></div>
          ${
            receipt.kind === 'return'
              ? this.renderReturnLines(receipt.answer)
              : html`<div class="total"><dt>Return by</dt><dd>${formatDate(loan.due_at)}</dd></div>`
          }
        </dl>
        ${receipt.kind === 'return' ? this.renderReturnPlace(receipt.answer) : nothing}
      </div>
      <div class="actions">
        <button type="button" class="primary" data-next @click=${() => this.resetAndFocus(borrowed)}>
          ${borrowed ? 'Borrow another' : 'Return another'}
        </button>
        ${
          borrowed
            ? this.staff
              ? html`<button type="button" class="ghost" @click=${() => navigate('/loans')}>View loans</button>
                  <button type="button" class="ghost" @click=${() => this.resetAndFocus()}>Next patron</button>`
              : html`<button type="button" class="ghost" @click=${() => navigate('/shelf')}>My Shelf</button>`
            : nothing
        }
        <button type="button" class="ghost" @click=${() => this.printReceipt()}>Print receipt</button>
      </div>`;
  }

  private renderPanel(): unknown {
    if (this.receipt) return this.renderReceipt(this.receipt);
    if (this.check) return this.renderCheck(this.check);
    return this.renderWaiting();
  }

  protected override render(): unknown {
    const step = this.step;
    return html`${this.renderHeader()} ${this.renderSteps()}
      <div class="desk">
        ${this.renderScanArea()}
        <section class="panel step-${step}" aria-live="polite" aria-label=${step === 4 ? 'Receipt' : step === 3 ? 'Confirm borrow' : 'Desk'}>
          ${this.renderPanel()}
        </section>
      </div>`;
  }
}
customElements.define('desk-page', DeskPage);
export default DeskPage;

declare global {
  interface HTMLElementTagNameMap {
    'desk-page': DeskPage;
  }
}
