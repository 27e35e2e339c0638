// One printed book: its facts, where to find it, how many copies are free, the viewer's own loan or
// reservation and the ways to borrow or reserve it. Staff also manage its copies and QR labels.

import { html, LitElement, nothing, type TemplateResult } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import { AppBookFormModal } from '../../components/app-book-form-modal/app-book-form-modal';
import '../../components/app-cover/app-cover';
import '../../components/app-qr-code/app-qr-code';
import { printLabels } from '../../components/copy-labels/print-labels';
import { confirm, error as errorToast, prompt, toast } from '../../components/feedback/feedback';
import { addCopies, changeCopy, deleteBook, getBook, type BookDetails, type Copy } from '../../data/books';
import { errorText } from '../../data/errors';
import { cancelReservation, reserveBook } from '../../data/reservations';
import { session } from '../../data/session';
import { iconSvg } from '../../lib/icons';
import { navigate } from '../../lib/navigation';
import { sharedStyles } from '../../lib/styles';
import { actionsFor, copiesAddedText, copiesLine, copyCount, copyPill, holdLine, renumberTo, reservationBox } from './book-logic';
import { bookDetailStyles } from './book-detail-page.styles';

const icon = (name: string): TemplateResult => html`<span class="icon" aria-hidden="true">${unsafeSVG(iconSvg(name))}</span>`;
const orDash = (value: string | number | null | undefined): string | number =>
  value === null || value === undefined || value === '' ? '—' : value;

export class BookDetailPage extends LitElement {
  static override properties = {
    id: { type: String },
    details: { state: true },
    busy: { state: true },
    failure: { state: true },
  };

  static override styles = [sharedStyles, bookDetailStyles];

  declare id: string;
  declare details: BookDetails | null;
  declare busy: boolean;
  declare failure: string;
  private turn = 0;

  constructor() {
    super();
    this.id = '';
    this.details = null;
    this.busy = false;
    this.failure = '';
  }

  override connectedCallback(): void {
    super.connectedCallback();
    void this.load();
  }

  private get staff(): boolean {
    return session.isLibrarian;
  }

  private get activeCopies(): Copy[] {
    return (this.details?.data.copies ?? []).filter((copy) => !copy.withdrawn);
  }

  async load(): Promise<void> {
    const turn = ++this.turn;
    this.failure = '';
    try {
      const details = await getBook(this.id);
      if (turn === this.turn) this.details = details;
    } catch (failure) {
      if (turn !== this.turn) return;
      this.failure = errorText(failure);
      errorToast(failure);
    }
  }

  /** Runs one action with the busy flag up; failures show the service's own sentence. */
  private async act(run: () => Promise<void>): Promise<void> {
    if (this.busy) return;
    this.busy = true;
    try {
      await run();
    } catch (failure) {
      errorToast(failure);
    } finally {
      this.busy = false;
    }
  }

  private back(): void {
    if (window.history.length > 1) window.history.back();
    else navigate('/catalog?tab=print');
  }

  private reserve(): Promise<void> {
    return this.act(async () => {
      const answer = await reserveBook(Number(this.id));
      toast(answer.message, 'success');
      await this.load();
    });
  }

  private async cancelMine(): Promise<void> {
    const reservation = this.details?.my_reservation;
    if (!reservation) return;
    if (!(await confirm('Cancel your reservation?', 'Your place in line will be given up.', 'Cancel reservation', true))) return;
    await this.act(async () => {
      await cancelReservation(reservation.id);
      toast('Reservation cancelled');
      await this.load();
    });
  }

  private async addCopiesAsked(): Promise<void> {
    const n = copyCount(await prompt('Add copies', 'Number of new copies', '1', 'number'));
    if (n === null) return;
    await this.act(async () => {
      this.details = await addCopies(Number(this.id), n);
      toast(copiesAddedText(n), 'success');
    });
  }

  private async renumber(copy: Copy): Promise<void> {
    const next = renumberTo(await prompt('Accession number', 'e.g. 2026-0001', copy.accession_number), copy.accession_number);
    if (next === null) return;
    await this.act(async () => {
      this.details = await changeCopy(copy.id, { accession_number: next });
      toast('Accession number updated — print a new label', 'success');
    });
  }

  private async setCondition(copy: Copy): Promise<void> {
    const entry = await prompt('Copy condition', 'e.g. Worn spine, pages loose', copy.condition ?? '');
    if (entry === null || entry.trim() === (copy.condition ?? '')) return;
    await this.act(async () => {
      this.details = await changeCopy(copy.id, { condition: entry.trim() });
      toast('Condition saved', 'success');
    });
  }

  private async withdraw(copy: Copy): Promise<void> {
    if (!(await confirm('Withdraw this copy?', `${copy.code} will no longer be lent (lost, damaged or discarded).`, 'Withdraw', true)))
      return;
    await this.act(async () => {
      this.details = await changeCopy(copy.id, { withdrawn: true });
      toast('Copy withdrawn', 'success');
    });
  }

  private restore(copy: Copy): Promise<void> {
    return this.act(async () => {
      this.details = await changeCopy(copy.id, { withdrawn: false });
      toast('Copy back in circulation', 'success');
    });
  }

  private async edit(): Promise<void> {
    if (!this.details) return;
    const saved = await AppBookFormModal.open({ book: this.details.data });
    if (saved) await this.load();
  }

  private async remove_(): Promise<void> {
    if (!(await confirm('Delete this book?', 'Its copies and QR labels will be removed.', 'Delete', true))) return;
    await this.act(async () => {
      await deleteBook(Number(this.id));
      toast('Book deleted');
      navigate('/catalog?tab=print');
    });
  }

  private print(copies: Copy[]): void {
    if (!this.details || copies.length === 0) return;
    printLabels(
      this.details.data,
      copies.map((copy) => copy.code),
    );
  }

  private renderActions(details: BookDetails): TemplateResult {
    const actions = actionsFor(details, this.staff);
    if (actions.dueDate) {
      return html`<div class="actions">
        <span class="pill warn">You borrowed this · due ${actions.dueDate}</span>
        <button type="button" class="primary" @click=${() => navigate('/desk?mode=return')}>${icon('qr-code-outline')}Return at QR Desk</button>
      </div>`;
    }
    return html`<div class="actions">
        <button type="button" class="primary" ?disabled=${!actions.borrowEnabled} @click=${() => navigate('/desk')}>
          ${icon('qr-code-outline')}Borrow with QR
        </button>
        ${
          actions.reserveLabel
            ? html`<button type="button" class="ghost" ?disabled=${this.busy} @click=${() => void this.reserve()}>${actions.reserveLabel}</button>`
            : nothing
        }
      </div>
      ${actions.allOut ? html`<p class="all-out">All copies are on loan or on hold.</p>` : nothing}`;
  }

  private renderCopies(details: BookDetails): TemplateResult {
    const copies = details.data.copies;
    const active = this.activeCopies;
    return html`<section class="copies" aria-labelledby="copies-heading">
      <header>
        <h2 id="copies-heading">Copies &amp; QR labels</h2>
        <div class="buttons">
          <button type="button" ?disabled=${active.length === 0} @click=${() => this.print(active)}>${icon('print-outline')}Print labels</button>
          <button type="button" ?disabled=${this.busy} @click=${() => void this.addCopiesAsked()}>${icon('add-outline')}Add copies</button>
          <button type="button" ?disabled=${this.busy} @click=${() => void this.edit()}>Edit book</button>
          ${session.isAdmin ? html`<button type="button" class="danger" ?disabled=${this.busy} @click=${() => void this.remove_()}>Delete</button>` : nothing}
        </div>
      </header>
      ${
        copies.length === 0
          ? html`<p class="muted">No copies yet. Add copies to print their QR labels.</p>`
          : html`<ul class="labels">
            ${copies.map((copy) => {
              const pill = copyPill(copy);
              return html`<li class="label ${copy.withdrawn ? 'withdrawn' : ''}" data-code=${copy.code}>
                <app-qr-code .value=${copy.code}></app-qr-code>
                <div class="text">
                  <span class="code">${copy.code}</span>
                  <span class="pill ${pill.tone}">${pill.text}</span>
                  ${copy.condition ? html`<span class="condition">Condition: ${copy.condition}</span>` : nothing}
                  <div class="links">
                    <button type="button" class="link" aria-label="Print ${copy.code}" @click=${() => this.print([copy])}>Print</button>
                    <button type="button" class="link" aria-label="Renumber ${copy.code}" ?disabled=${this.busy} @click=${() => void this.renumber(copy)}>
                      Renumber
                    </button>
                    <button
                      type="button"
                      class="link"
                      aria-label="Condition of ${copy.code}"
                      ?disabled=${this.busy}
                      @click=${() => void this.setCondition(copy)}
                    >
                      Condition
                    </button>
                    ${
                      copy.on_loan
                        ? nothing
                        : copy.withdrawn
                          ? html`<button type="button" class="link" aria-label="Restore ${copy.code}" ?disabled=${this.busy} @click=${() => void this.restore(copy)}>
                            Restore
                          </button>`
                          : html`<button type="button" class="link" aria-label="Withdraw ${copy.code}" ?disabled=${this.busy} @click=${() => void this.withdraw(copy)}>
                            Withdraw
                          </button>`
                    }
                  </div>
                </div>
              </li>`;
            })}
          </ul>`
      }
    </section>`;
  }

  protected override render(): unknown {
    const backButton = html`<button type="button" class="ghost back" @click=${() => this.back()}>${icon('back-outline')}Back</button>`;
    const details = this.details;
    if (!details) {
      return html`${backButton}
        <div class="state">
          <span class="spinner dark" role="progressbar" aria-label="Loading the book"></span>
          ${
            this.failure
              ? html`<p role="alert">${this.failure}</p>
                <button type="button" class="ghost" @click=${() => void this.load()}>${icon('refresh-outline')}Try again</button>`
              : nothing
          }
        </div>`;
    }
    const book = details.data;
    const holds = holdLine(book.held_count, book.waiting_count);
    const mine = details.my_reservation;
    const box = mine ? reservationBox(mine) : null;
    const facts: [string, string | number, boolean][] = [
      ['Call number', orDash(book.call_number), true],
      ['Subject', orDash(book.subject), false],
      ['Year', orDash(book.year), false],
      ['ISBN', orDash(book.isbn), true],
      ['Location', orDash(book.shelf_location), false],
      ['Copies', copiesLine(book.available_count, book.copies_count), false],
      ['Loan period', `${details.loan_days} days`, false],
    ];
    return html`${backButton}
      <article class="book">
        <div class="cover"><app-cover .item=${book} large></app-cover></div>
        <div>
          <p class="eyebrow">Print book</p>
          <h1>${book.title}</h1>
          <p class="author">${book.author || 'Unknown author'}</p>
          <dl class="facts">
            ${facts.map(([name, value, mono]) => html`<div><dt>${name}</dt><dd class=${mono ? 'mono' : ''}>${value}</dd></div>`)}
          </dl>
          ${book.description ? html`<p class="description">${book.description}</p>` : nothing}
          <div class="qr-box">
            ${icon('qr-code-outline')}
            <div>
              <h2>Every copy has its own QR label</h2>
              <p>
                The label is on the inside cover. Get the book from ${book.shelf_location || 'the shelf'}, then scan its QR at the QR Desk to borrow or
                return it.
              </p>
            </div>
          </div>
          ${holds ? html`<p class="holds">${holds}</p>` : nothing}
          ${
            mine && box
              ? html`<div class="mine" role="status">
                <strong>${box.title}</strong>
                <p>${box.text}</p>
                <button type="button" class="ghost" ?disabled=${this.busy} @click=${() => void this.cancelMine()}>Cancel reservation</button>
              </div>`
              : nothing
          }
          ${this.renderActions(details)}
        </div>
      </article>
      ${this.staff ? this.renderCopies(details) : nothing}`;
  }
}
customElements.define('book-detail-page', BookDetailPage);
export default BookDetailPage;

declare global {
  interface HTMLElementTagNameMap {
    'book-detail-page': BookDetailPage;
  }
}
