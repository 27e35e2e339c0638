// "Borrowed books": every print loan the desk has made, filtered by state and searched by patron,
// copy or title, for staff.

import { html, LitElement, nothing } from 'lit';
import { error as errorToast } from '../../components/feedback/feedback';
import { LIST_PAGE_SIZE, listStateRow, listToolbar, SEARCH_WAIT_MS, showingText } from '../../components/list-toolbar/list-toolbar';
import { isLoanStatus, listLoans, LOAN_FILTERS, type LoanRecord, type LoanStatus } from '../../data/loans';
import { Debouncer } from '../../lib/debounce';
import { formatDate, formatShortDate, loanState } from '../../lib/format';
import { listStyles } from '../../lib/list-styles';
import { navigate } from '../../lib/navigation';
import { sharedStyles } from '../../lib/styles';

export class LoansPage extends LitElement {
  static override properties = {
    heading: { type: String },
    status: { type: String },
    loans: { state: true },
    total: { state: true },
    q: { state: true },
    page: { state: true },
    lastPage: { state: true },
    loading: { state: true },
    failed: { state: true },
  };

  static override styles = [sharedStyles, listStyles];

  declare heading: string;
  /** The filter; the address's `status` starts it, and later choices stay out of the address. */
  declare status: string;
  /** Null until the first answer. */
  declare loans: LoanRecord[] | null;
  declare total: number;
  declare q: string;
  declare page: number;
  declare lastPage: number;
  declare loading: boolean;
  declare failed: boolean;

  private readonly searchWait = new Debouncer(SEARCH_WAIT_MS);
  /** Counts requests, so an answer overtaken by a newer request is dropped. */
  private requests = 0;

  constructor() {
    super();
    this.heading = '';
    this.status = 'active';
    this.loans = null;
    this.total = 0;
    this.q = '';
    this.page = 1;
    this.lastPage = 1;
    this.loading = false;
    this.failed = false;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    if (!isLoanStatus(this.status)) this.status = 'active';
    void this.load();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.searchWait.cancel();
  }

  async load(): Promise<void> {
    const request = ++this.requests;
    this.loading = true;
    try {
      const answer = await listLoans({ status: this.status, q: this.q, page: this.page, perPage: LIST_PAGE_SIZE });
      if (request !== this.requests) return;
      this.loans = answer.data;
      this.total = answer.meta.total;
      this.page = answer.meta.current_page;
      this.lastPage = answer.meta.last_page;
      this.failed = false;
    } catch (failure) {
      if (request !== this.requests) return;
      errorToast(failure);
      // What was shown stays; only a list that never loaded shows the failure.
      if (this.loans === null) this.failed = true;
    } finally {
      if (request === this.requests) this.loading = false;
    }
  }

  private choose(status: LoanStatus): void {
    this.status = status;
    this.page = 1;
    void this.load();
  }

  private search(text: string): void {
    this.q = text;
    this.searchWait.run(() => {
      this.page = 1;
      void this.load();
    });
  }

  private goToPage(page: number): void {
    this.page = page;
    void this.load();
  }

  private renderRow(loan: LoanRecord): unknown {
    const pill = loanState(loan);
    return html`<tr>
      <td data-label="Title">
        <div><strong>${loan.book.title}</strong><span class="sub mono">${loan.reference} · ${loan.copy.code}</span></div>
      </td>
      <td data-label="Borrower">
        <div><a href="/patrons/${loan.patron.id}">${loan.patron.name}</a><span class="sub mono">${loan.patron.library_number}</span></div>
      </td>
      <td class="date" data-label="Borrowed">${formatShortDate(loan.borrowed_at)}</td>
      <td class="date" data-label="Due">${formatDate(loan.due_at)}</td>
      <td data-label="Status"><span class="pill ${pill.tone}">${pill.text}</span></td>
    </tr>`;
  }

  private renderBody(): unknown {
    const state = listStateRow({
      rows: this.loans,
      failed: this.failed,
      columns: 5,
      failedText: 'The loans could not be loaded.',
      progressLabel: 'Loading loans',
      emptyText: 'No loans here.',
      onRetry: () => void this.load(),
    });
    return state ?? this.loans?.map((loan) => this.renderRow(loan));
  }

  private renderFoot(): unknown {
    const showing = this.loans ? showingText(this.loans.length, this.total) : '';
    if (!showing && this.lastPage <= 1) return nothing;
    return html`<div class="foot">
      <p>${showing}</p>
      ${
        this.lastPage > 1
          ? html`<nav class="pager" aria-label="Pages">
              <button type="button" class="ghost" ?disabled=${this.page <= 1 || this.loading} @click=${() => this.goToPage(this.page - 1)}>
                Previous page
              </button>
              <span>Page ${this.page} of ${this.lastPage}</span>
              <button
                type="button"
                class="ghost"
                ?disabled=${this.page >= this.lastPage || this.loading}
                @click=${() => this.goToPage(this.page + 1)}
              >
                Next page
              </button>
            </nav>`
          : nothing
      }
    </div>`;
  }

  protected override render(): unknown {
    const reloading = this.loading && this.loans !== null;
    return html`<header class="head">
        <div>
          <p class="eyebrow">Circulation</p>
          <h1>Borrowed books</h1>
          <p class="muted lead">Every print book borrowed or returned through the QR Desk.</p>
        </div>
        <button type="button" class="primary" @click=${() => navigate('/desk')}>Open QR Desk</button>
      </header>
      ${listToolbar({
        filterLabel: 'Loan status',
        filters: LOAN_FILTERS,
        status: this.status,
        onChoose: (status) => this.choose(status),
        searchLabel: 'Search loans',
        placeholder: 'Search patron name, Control Number, title or copy code…',
        q: this.q,
        onSearch: (text) => this.search(text),
        reloading,
        progressLabel: 'Loading loans',
        loading: this.loading,
        onRefresh: () => void this.load(),
      })}
      <div class="table-wrap">
        <table aria-busy=${this.loading ? 'true' : 'false'}>
          <caption class="visually-hidden">Loans</caption>
          <thead>
            <tr>
              <th scope="col">Title</th>
              <th scope="col">Borrower</th>
              <th scope="col">Borrowed</th>
              <th scope="col">Due</th>
              <th scope="col">Status</th>
            </tr>
          </thead>
          <tbody>
            ${this.renderBody()}
          </tbody>
        </table>
      </div>
      ${this.renderFoot()}`;
  }
}
customElements.define('loans-page', LoansPage);
export default LoansPage;

declare global {
  interface HTMLElementTagNameMap {
    'loans-page': LoansPage;
  }
}
