// Reservations of printed books for staff: who waits for what, what sits on the hold shelf, and
// cancelling an open reservation.

import { html, LitElement, nothing } from 'lit';
import { confirm, error as errorToast, toast } from '../../components/feedback/feedback';
import { LIST_PAGE_SIZE, listStateRow, listToolbar, SEARCH_WAIT_MS, showingText } from '../../components/list-toolbar/list-toolbar';
import {
  cancelReservation,
  isOpenReservation,
  listReservations,
  RESERVATION_FILTERS,
  type ReservationFilterStatus,
  type ReservationRecord,
} from '../../data/reservations';
import { Debouncer } from '../../lib/debounce';
import { formatDate, formatShortDate, type Pill } from '../../lib/format';
import { listStyles } from '../../lib/list-styles';
import { sharedStyles } from '../../lib/styles';

export function reservationPill(reservation: Pick<ReservationRecord, 'status' | 'rank' | 'expires_at'>): Pill {
  switch (reservation.status) {
    case 'ready':
      return { tone: 'ok', text: `Ready · until ${formatShortDate(reservation.expires_at)}` };
    case 'waiting':
      return { tone: 'warn', text: `Waiting · #${reservation.rank ?? '?'}` };
    case 'fulfilled':
      return { tone: 'info', text: 'Collected' };
    case 'cancelled':
      return { tone: 'info', text: 'Cancelled' };
    case 'expired':
      return { tone: 'danger', text: 'Not picked up' };
  }
}

export class ReservationsPage extends LitElement {
  static override properties = {
    heading: { type: String },
    status: { state: true },
    reservations: { state: true },
    total: { state: true },
    q: { state: true },
    loading: { state: true },
    failed: { state: true },
    cancelling: { state: true },
  };

  static override styles = [sharedStyles, listStyles];

  declare heading: string;
  declare status: ReservationFilterStatus;
  /** Null until the first answer. */
  declare reservations: ReservationRecord[] | null;
  declare total: number;
  declare q: string;
  declare loading: boolean;
  declare failed: boolean;
  /** The reservation whose cancellation is under way. */
  declare cancelling: number | null;

  private readonly searchWait = new Debouncer(SEARCH_WAIT_MS);
  private requests = 0;

  constructor() {
    super();
    this.heading = '';
    this.status = 'active';
    this.reservations = null;
    this.total = 0;
    this.q = '';
    this.loading = false;
    this.failed = false;
    this.cancelling = null;
  }

  override connectedCallback(): void {
    super.connectedCallback();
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
      const answer = await listReservations({ status: this.status, q: this.q, perPage: LIST_PAGE_SIZE });
      if (request !== this.requests) return;
      this.reservations = answer.data;
      this.total = answer.meta.total;
      this.failed = false;
    } catch (failure) {
      if (request !== this.requests) return;
      errorToast(failure);
      if (this.reservations === null) this.failed = true;
    } finally {
      if (request === this.requests) this.loading = false;
    }
  }

  private choose(status: ReservationFilterStatus): void {
    this.status = status;
    void this.load();
  }

  private search(text: string): void {
    this.q = text;
    this.searchWait.run(() => void this.load());
  }

  async cancel(reservation: ReservationRecord): Promise<void> {
    const who = reservation.patron?.name ?? '';
    const title = reservation.book?.title ?? '';
    if (!(await confirm('Cancel this reservation?', `${who} — ${title}`, 'Cancel reservation', true))) return;
    this.cancelling = reservation.id;
    try {
      await cancelReservation(reservation.id);
      toast('Reservation cancelled', 'success');
      await this.load();
    } catch (failure) {
      errorToast(failure);
    } finally {
      this.cancelling = null;
    }
  }

  private renderRow(reservation: ReservationRecord): unknown {
    const pill = reservationPill(reservation);
    const book = reservation.book;
    const patron = reservation.patron;
    return html`<tr>
      <td data-label="Book">
        <div>
          ${book ? html`<a href="/book/${book.id}"><strong>${book.title}</strong></a>` : html`<strong>—</strong>`}
          <span class="sub mono">${book?.call_number ?? ''}</span>
        </div>
      </td>
      <td data-label="Patron">
        <div>
          ${patron ? html`<a href="/patrons/${patron.id}">${patron.name}</a><span class="sub mono">${patron.library_number}</span>` : '—'}
        </div>
      </td>
      <td data-label="Status"><span class="pill ${pill.tone}">${pill.text}</span></td>
      <td class="date" data-label="Reserved">${formatDate(reservation.created_at)}</td>
      <td>
        ${
          isOpenReservation(reservation)
            ? html`<button
                type="button"
                class="ghost"
                aria-label="Cancel the reservation of ${book?.title ?? 'this book'} for ${patron?.name ?? 'this patron'}"
                ?disabled=${this.cancelling === reservation.id}
                @click=${() => void this.cancel(reservation)}
              >
                Cancel
              </button>`
            : nothing
        }
      </td>
    </tr>`;
  }

  private renderBody(): unknown {
    const state = listStateRow({
      rows: this.reservations,
      failed: this.failed,
      columns: 5,
      failedText: 'The reservations could not be loaded.',
      progressLabel: 'Loading reservations',
      emptyText: 'No reservations here.',
      onRetry: () => void this.load(),
    });
    return state ?? this.reservations?.map((reservation) => this.renderRow(reservation));
  }

  protected override render(): unknown {
    const reloading = this.loading && this.reservations !== null;
    const shown = this.reservations?.length ?? 0;
    return html`<header class="head">
        <div>
          <p class="eyebrow">Circulation</p>
          <h1>Reservations</h1>
          <p class="muted lead">
            Ready reservations are copies on the hold shelf waiting for pickup. Waiting ones get the next copy returned.
          </p>
        </div>
      </header>
      ${listToolbar({
        filterLabel: 'Reservation status',
        filters: RESERVATION_FILTERS,
        status: this.status,
        onChoose: (status) => this.choose(status),
        searchLabel: 'Search reservations',
        placeholder: 'Search patron name, Control Number or title…',
        q: this.q,
        onSearch: (text) => this.search(text),
        reloading,
        progressLabel: 'Loading reservations',
        loading: this.loading,
        onRefresh: () => void this.load(),
      })}
      <div class="table-wrap">
        <table aria-busy=${this.loading ? 'true' : 'false'}>
          <caption class="visually-hidden">Reservations</caption>
          <thead>
            <tr>
              <th scope="col">Book</th>
              <th scope="col">Patron</th>
              <th scope="col">Status</th>
              <th scope="col">Reserved</th>
              <th scope="col"><span class="visually-hidden">Actions</span></th>
            </tr>
          </thead>
          <tbody>
            ${this.renderBody()}
          </tbody>
        </table>
      </div>
      ${this.total > shown ? html`<div class="foot"><p>${showingText(shown, this.total)}</p></div>` : nothing}`;
  }
}
customElements.define('reservations-page', ReservationsPage);
export default ReservationsPage;

declare global {
  interface HTMLElementTagNameMap {
    'reservations-page': ReservationsPage;
  }
}
