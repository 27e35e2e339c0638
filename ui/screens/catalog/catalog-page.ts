// The catalogue: the library's e-book holdings, free e-books found online, and the printed books.
// Staff also start adding titles here.

import { html, LitElement, nothing, type TemplateResult } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import '../../components/app-book-card/app-book-card';
import { cardByline, cardLink, cardPill, type CardItem } from '../../components/app-book-card/app-book-card';
import '../../components/app-cover/app-cover';
import { AppBookFormModal } from '../../components/app-book-form-modal/app-book-form-modal';
import type { BookPrefill } from '../../components/app-book-form-modal/book-form';
import { AppRecordModal } from '../../components/app-record-modal/app-record-modal';
import { choose, error as errorToast, toast } from '../../components/feedback/feedback';
import { searchBooks, type Book } from '../../data/books';
import { searchEbooks, type Ebook } from '../../data/ebooks';
import { errorText } from '../../data/errors';
import { addHolding, openOnline, searchOnline, type OnlineResult, type OtherResult } from '../../data/online';
import type { PageMeta } from '../../data/paging';
import { session } from '../../data/session';
import { Debouncer } from '../../lib/debounce';
import { sourceLabel } from '../../lib/format';
import { iconSvg } from '../../lib/icons';
import { navigate } from '../../lib/navigation';
import { sharedStyles } from '../../lib/styles';
import {
  accessOf,
  ANY_TYPE,
  headerFor,
  holdingsCountLine,
  holdingsSearch,
  HOLDINGS_KEYS,
  onlineCountLine,
  onlineReady,
  ONLINE_KEYS,
  otherCountLine,
  pageLine,
  printCountLine,
  printSearch,
  tabFrom,
  TABS,
  TYPING_WAIT_MS,
  type SearchKey,
  type Tab,
} from './catalog-logic';
import { catalogStyles } from './catalog-page.styles';

type View = 'grid' | 'list';

/** A list that is fetched page by page: null until the first answer. */
interface Listing<T> {
  items: T[] | null;
  meta: PageMeta | null;
  loading: boolean;
  /** Shown only while nothing has loaded; later failures keep the list and toast. */
  failure: string;
}

const emptyListing = <T>(): Listing<T> => ({ items: null, meta: null, loading: false, failure: '' });

const icon = (name: string): TemplateResult => html`<span class="icon" aria-hidden="true">${unsafeSVG(iconSvg(name))}</span>`;
const recordKey = (record: { source: string; external_id: string }): string => `${record.source}:${record.external_id}`;

export class CatalogPage extends LitElement {
  static override properties = {
    tab: { type: String },
    view: { state: true },
    holdingsQuery: { state: true },
    holdingsBy: { state: true },
    materialType: { state: true },
    holdingsPage: { state: true },
    holdings: { state: true },
    lastQuery: { state: true },
    onlineQuery: { state: true },
    onlineBy: { state: true },
    onlineSource: { state: true },
    online: { state: true },
    others: { state: true },
    onlineErrors: { state: true },
    onlineBusy: { state: true },
    opening: { state: true },
    printQuery: { state: true },
    printPage: { state: true },
    books: { state: true },
    configLoaded: { state: true },
  };

  static override styles = [sharedStyles, catalogStyles];

  declare tab: string;
  declare view: View;
  declare holdingsQuery: string;
  declare holdingsBy: string;
  declare materialType: string;
  declare holdingsPage: number;
  declare holdings: Listing<Ebook>;
  declare lastQuery: string;
  declare onlineQuery: string;
  declare onlineBy: string;
  declare onlineSource: string;
  declare online: OnlineResult[] | null;
  declare others: OtherResult[];
  declare onlineErrors: string[];
  declare onlineBusy: boolean;
  declare opening: string | null;
  declare printQuery: string;
  declare printPage: number;
  declare books: Listing<Book>;
  declare configLoaded: boolean;

  private readonly typing = new Debouncer(TYPING_WAIT_MS);
  private holdingsTurn = 0;
  private printTurn = 0;

  constructor() {
    super();
    this.tab = 'holdings';
    this.view = 'grid';
    this.holdingsQuery = '';
    this.holdingsBy = 'all';
    this.materialType = ANY_TYPE;
    this.holdingsPage = 1;
    this.holdings = emptyListing();
    this.lastQuery = '';
    this.onlineQuery = '';
    this.onlineBy = 'all';
    this.onlineSource = 'all';
    this.online = null;
    this.others = [];
    this.onlineErrors = [];
    this.onlineBusy = false;
    this.opening = null;
    this.printQuery = '';
    this.printPage = 1;
    this.books = emptyListing();
    this.configLoaded = Boolean(session.config);
  }

  private get current(): Tab {
    return tabFrom(this.tab);
  }

  private get staff(): boolean {
    return session.isLibrarian;
  }

  override connectedCallback(): void {
    super.connectedCallback();
    void this.enter();
  }

  override disconnectedCallback(): void {
    super.disconnectedCallback();
    this.typing.cancel();
  }

  private async enter(): Promise<void> {
    if (!session.config) {
      try {
        await session.loadConfig();
      } catch {
        // The material type chips wait for the next visit.
      }
      this.configLoaded = Boolean(session.config);
    }
    this.loadTab();
  }

  private loadTab(): void {
    if (this.current === 'holdings') void this.loadHoldings();
    else if (this.current === 'print') void this.loadBooks();
  }

  private switchTab(tab: Tab): void {
    if (tab === this.current) return;
    this.typing.cancel();
    this.tab = tab;
    // Only the query changes, so the shell keeps this screen and no history entry is added.
    const url = new URL(window.location.href);
    url.search = `?tab=${tab}`;
    window.history.replaceState(window.history.state, '', url.pathname + url.search);
    this.loadTab();
  }

  // Holdings

  async loadHoldings(): Promise<void> {
    const turn = ++this.holdingsTurn;
    this.holdings = { ...this.holdings, loading: true };
    try {
      const answer = await searchEbooks(holdingsSearch(this.holdingsQuery, this.holdingsBy, this.materialType, this.holdingsPage));
      if (turn !== this.holdingsTurn) return;
      this.holdings = { items: answer.data, meta: answer.meta, loading: false, failure: '' };
      this.lastQuery = this.holdingsQuery.trim();
    } catch (failure) {
      if (turn !== this.holdingsTurn) return;
      this.holdings = { ...this.holdings, loading: false, failure: errorText(failure) };
      errorToast(failure);
    }
  }

  private holdingsChanged(load: 'now' | 'typing'): void {
    this.holdingsPage = 1;
    if (load === 'now') {
      this.typing.cancel();
      void this.loadHoldings();
    } else {
      this.typing.run(() => void this.loadHoldings());
    }
  }

  private searchOnlineFromHoldings(): void {
    this.onlineQuery = this.holdingsQuery;
    this.switchTab('online');
    void this.runOnlineSearch();
  }

  // Online

  async runOnlineSearch(): Promise<void> {
    if (this.onlineBusy || !onlineReady(this.onlineQuery)) return;
    this.onlineErrors = [];
    this.onlineBusy = true;
    try {
      const answer = await searchOnline({ q: this.onlineQuery, by: this.onlineBy, source: this.onlineSource });
      this.online = answer.data;
      this.others = answer.others ?? [];
      this.onlineErrors = answer.errors ?? [];
    } catch (failure) {
      this.online = [];
      this.others = [];
      this.onlineErrors = [errorText(failure)];
    } finally {
      this.onlineBusy = false;
    }
  }

  private async openResult(record: OnlineResult | OtherResult, keepId: boolean): Promise<void> {
    if ('ebook_id' in record && record.ebook_id) {
      navigate(`/ebook/${record.ebook_id}`);
      return;
    }
    if (this.opening) return;
    this.opening = recordKey(record);
    try {
      const ebook = await openOnline(record.source, record.external_id);
      if (keepId && this.online) this.online = this.online.map((item) => (item === record ? { ...item, ebook_id: ebook.id } : item));
      navigate(`/ebook/${ebook.id}`);
    } catch (failure) {
      errorToast(failure);
    } finally {
      this.opening = null;
    }
  }

  private async addToHoldings(record: OnlineResult): Promise<void> {
    const types = session.config?.all_material_types ?? [];
    const type = await choose(`Add “${record.title}” as`, types, record.material_type, 'Add to holdings');
    if (!type) return;
    this.opening = recordKey(record);
    try {
      const ebook = await addHolding(record.source, record.external_id, type);
      this.online = (this.online ?? []).map((item) =>
        recordKey(item) === recordKey(record) ? { ...item, ebook_id: ebook.id, is_holding: true, material_type: type } : item,
      );
      toast(`Added to eBook holdings as ${type}`, 'success');
    } catch (failure) {
      errorToast(failure);
    } finally {
      this.opening = null;
    }
  }

  private async showRecord(record: OtherResult): Promise<void> {
    if ((await AppRecordModal.open(record, this.staff)) === 'add') await this.addPrintBook(record);
  }

  // Print books

  async loadBooks(): Promise<void> {
    const turn = ++this.printTurn;
    this.books = { ...this.books, loading: true };
    try {
      const answer = await searchBooks(printSearch(this.printQuery, this.printPage));
      if (turn !== this.printTurn) return;
      this.books = { items: answer.data, meta: answer.meta, loading: false, failure: '' };
    } catch (failure) {
      if (turn !== this.printTurn) return;
      this.books = { ...this.books, loading: false, failure: errorText(failure) };
      errorToast(failure);
    }
  }

  private async addPrintBook(prefill?: BookPrefill): Promise<void> {
    const book = await AppBookFormModal.open({ prefill: prefill ?? null });
    if (book) navigate(`/book/${book.id}`);
  }

  /** A new page starts at its first tile, not where the pager was. */
  private showTopOfList(): void {
    void this.updateComplete.then(() => this.renderRoot.querySelector('.bar')?.scrollIntoView({ block: 'start' }));
  }

  // Rendering

  private renderHeader(): TemplateResult {
    const header = headerFor(this.current, this.staff, Boolean(session.config?.sources?.google));
    return html`<header class="top">
      <div>
        <p class="eyebrow">${header.eyebrow}</p>
        <h1>${header.title}</h1>
        <p class="text">${header.text}</p>
      </div>
      ${
        this.staff && this.current === 'print'
          ? html`<button type="button" class="primary" @click=${() => void this.addPrintBook()}>${icon('add-outline')}Add print book</button>`
          : nothing
      }
    </header>`;
  }

  private renderTabs(): TemplateResult {
    return html`<div class="tabs" role="group" aria-label="Catalog sections">
      ${TABS.map(
        ({ tab, label }) =>
          html`<button type="button" aria-pressed=${tab === this.current ? 'true' : 'false'} @click=${() => this.switchTab(tab)}>${label}</button>`,
      )}
    </div>`;
  }

  private renderKeys(keys: SearchKey[], value: string, changed: (value: string) => void): TemplateResult {
    return html`<label class="by"
      >Search by
      <select @change=${(event: Event) => changed((event.target as HTMLSelectElement).value)}>
        ${keys.map((key) => html`<option value=${key.value} ?selected=${key.value === value}>${key.label}</option>`)}
      </select>
    </label>`;
  }

  private renderViewToggle(): TemplateResult {
    return html`<div class="views" role="group" aria-label="Show as">
      <button type="button" aria-pressed=${this.view === 'grid' ? 'true' : 'false'} aria-label="Grid" @click=${() => (this.view = 'grid')}>
        ${icon('grid-outline')}
      </button>
      <button type="button" aria-pressed=${this.view === 'list' ? 'true' : 'false'} aria-label="List" @click=${() => (this.view = 'list')}>
        ${icon('list-outline')}
      </button>
    </div>`;
  }

  private renderRowExtra(item: Book | Ebook): string {
    if (item.kind === 'book') return [item.call_number, item.shelf_location].filter(Boolean).join(' · ');
    return [item.material_type, item.call_number].filter(Boolean).join(' · ');
  }

  /** The tiles of one answer, in the chosen view, with the loading, empty and failure states around them. */
  private renderListing<T extends Book | Ebook>(
    listing: Listing<T>,
    countLine: (total: number) => string,
    empty: () => unknown,
    goToPage: (page: number) => void,
  ): unknown {
    if (listing.items === null) {
      if (listing.failure && !listing.loading) {
        return html`<div class="state error" role="alert">
          <p>${listing.failure}</p>
          <button type="button" class="ghost" @click=${() => this.loadTab()}>${icon('refresh-outline')}Try again</button>
        </div>`;
      }
      return html`<div class="state"><span class="spinner dark" role="progressbar" aria-label="Loading titles"></span></div>`;
    }
    const meta = listing.meta;
    const total = meta?.total ?? listing.items.length;
    const pages = meta ? pageLine(meta.current_page, meta.last_page) : null;
    return html`
      <div class="bar">
        <p class="count" role="status">${countLine(total)}</p>
        ${listing.items.length ? this.renderViewToggle() : nothing}
      </div>
      ${listing.loading ? html`<div class="progress" role="progressbar" aria-label="Loading titles"><span></span></div>` : nothing}
      ${
        listing.items.length === 0
          ? html`<div class="state">${empty()}</div>`
          : this.view === 'grid'
            ? html`<ul class="grid" aria-busy=${listing.loading ? 'true' : 'false'}>
              ${listing.items.map((item) => html`<li><app-book-card .item=${item as CardItem}></app-book-card></li>`)}
            </ul>`
            : html`<ul class="rows" aria-busy=${listing.loading ? 'true' : 'false'}>
              ${listing.items.map((item) => {
                const pill = cardPill(item);
                return html`<li>
                  <a class="row" href=${cardLink(item)}>
                    <app-cover .item=${item}></app-cover>
                    <span class="row-text">
                      <span class="row-title">${item.title}</span>
                      <span class="row-by">${cardByline(item)}</span>
                      <span class="row-extra">${this.renderRowExtra(item)}</span>
                    </span>
                    <span class="pill ${pill.tone}">${pill.text}</span>
                  </a>
                </li>`;
              })}
            </ul>`
      }
      ${
        pages && meta
          ? html`<nav class="pager" aria-label="Pages">
            <button type="button" class="ghost" ?disabled=${meta.current_page <= 1 || listing.loading} @click=${() => goToPage(meta.current_page - 1)}>
              Previous
            </button>
            <span>${pages}</span>
            <button
              type="button"
              class="ghost"
              ?disabled=${meta.current_page >= meta.last_page || listing.loading}
              @click=${() => goToPage(meta.current_page + 1)}
            >
              Next
            </button>
          </nav>`
          : nothing
      }
    `;
  }

  private renderHoldings(): TemplateResult {
    const groups = Object.entries(session.config?.material_types ?? {});
    const chip = (type: string, label: string) =>
      html`<button
        type="button"
        class="chip"
        aria-pressed=${this.materialType === type ? 'true' : 'false'}
        @click=${() => {
          this.materialType = type;
          this.holdingsChanged('now');
        }}
      >
        ${label}
      </button>`;
    const empty = (): unknown => {
      if (this.lastQuery || this.materialType !== ANY_TYPE) {
        return html`<p>
          No titles match. Try another field or material type, or
          <button type="button" class="link" @click=${() => this.searchOnlineFromHoldings()}>search online</button>.
        </p>`;
      }
      if (this.staff) {
        return html`<p>No eBooks in the holdings yet. Use <b>Search online</b> to add free eBooks, or <b>Upload PDF</b> for local documents.</p>`;
      }
      return html`<p>
        No eBooks in the holdings yet. Try
        <button type="button" class="link" @click=${() => this.switchTab('online')}>searching online</button>.
      </p>`;
    };
    return html`
      <div class="search" role="search">
        ${this.renderKeys(HOLDINGS_KEYS, this.holdingsBy, (value) => {
          this.holdingsBy = value;
          this.holdingsChanged('now');
        })}
        <input
          class="query"
          type="search"
          aria-label="Search the eBook holdings"
          placeholder="Search title, author, subject, call number…"
          .value=${this.holdingsQuery}
          @input=${(event: Event) => {
            this.holdingsQuery = (event.target as HTMLInputElement).value;
            this.holdingsChanged('typing');
          }}
        />
        ${
          this.holdingsQuery
            ? html`<button
              type="button"
              class="ghost"
              @click=${() => {
                this.holdingsQuery = '';
                this.holdingsChanged('now');
              }}
            >
              Clear
            </button>`
            : nothing
        }
      </div>
      <div class="chips" role="group" aria-label="Material type">
        <span class="label" aria-hidden="true">Material type</span>
        ${chip(ANY_TYPE, 'Any type')}
        ${groups.map(
          ([name, types]) => html`<span class="group" role="group" aria-label=${name}>
            <span class="name" aria-hidden="true">${name}</span>${types.map((type) => chip(type, type))}
          </span>`,
        )}
      </div>
      ${this.renderListing(
        this.holdings,
        (total) => holdingsCountLine(total, this.lastQuery),
        empty,
        (page) => {
          this.holdingsPage = page;
          void this.loadHoldings().then(() => this.showTopOfList());
        },
      )}
    `;
  }

  private renderOnlineCard(record: OnlineResult): TemplateResult {
    const busy = this.opening === recordKey(record);
    let end: unknown = nothing;
    if (busy) end = html`<span class="spinner small" role="progressbar" aria-label="Opening ${record.title}"></span>`;
    else if (this.staff && record.is_holding) end = html`<span class="pill ok">In holdings · ${record.material_type}</span>`;
    else if (this.staff) {
      end = html`<button
        type="button"
        class="ghost"
        ?disabled=${this.opening !== null}
        @click=${(event: Event) => {
          event.stopPropagation();
          void this.addToHoldings(record);
        }}
      >
        Add to holdings
      </button>`;
    }
    return html`<li class="card" @click=${() => void this.openResult(record, true)}>
      <button
        type="button"
        class="open"
        @click=${(event: Event) => {
          event.stopPropagation();
          void this.openResult(record, true);
        }}
      >
        <app-cover .item=${record}></app-cover>
        <span class="text">
          <span class="title">${record.title}</span>
          <span class="by">${record.author || 'Unknown author'}${record.year ? ` · ${record.year}` : ''}</span>
          <span class="pill info">${sourceLabel(record.source)}</span>
        </span>
      </button>
      <span class="end">${end}</span>
    </li>`;
  }

  private renderOtherRow(record: OtherResult): TemplateResult {
    const access = accessOf(record.access);
    const busy = this.opening === recordKey(record);
    const action =
      access.action === 'Preview'
        ? html`<button type="button" class="primary" ?disabled=${busy} @click=${() => void this.openResult(record, false)}>
          ${busy ? html`<span class="spinner" role="progressbar" aria-label="Opening"></span>` : icon('book-outline')}Preview
        </button>`
        : html`<button type="button" class="ghost" ?disabled=${busy} @click=${() => void this.showRecord(record)}>
          ${icon('information-outline')}Details
        </button>`;
    return html`<li class="other">
      <app-cover .item=${record} label="Record"></app-cover>
      <div class="text">
        <div class="title">${record.title}</div>
        <div class="by">${record.author || 'Unknown author'}${record.year ? ` · ${record.year}` : ''} · ${sourceLabel(record.source)}</div>
      </div>
      <div class="actions">
        <span class="pill ${access.tone}">${access.text}</span>
        ${action}
        ${
          this.staff
            ? html`<button type="button" class="ghost" @click=${() => void this.addPrintBook(record)}>Add as print book</button>`
            : nothing
        }
      </div>
    </li>`;
  }

  private renderOnline(): TemplateResult {
    const google = Boolean(session.config?.sources?.google);
    const ready = onlineReady(this.onlineQuery);
    const sources: [string, string][] = [
      ['all', 'All sources'],
      ['openlibrary', 'Open Library'],
      ['google', 'Google Books'],
    ];
    const results = this.online;
    return html`
      <form
        class="online"
        role="search"
        @submit=${(event: Event) => {
          event.preventDefault();
          void this.runOnlineSearch();
        }}
      >
        ${this.renderKeys(ONLINE_KEYS, this.onlineBy, (value) => (this.onlineBy = value))}
        <input
          class="query"
          type="search"
          aria-label="Search free eBooks online"
          placeholder="e.g. Noli Me Tangere, Celso Marindo, gardening…"
          .value=${this.onlineQuery}
          @input=${(event: Event) => (this.onlineQuery = (event.target as HTMLInputElement).value)}
        />
        <button type="submit" class="primary" ?disabled=${this.onlineBusy || !ready} aria-busy=${this.onlineBusy ? 'true' : 'false'}>
          ${this.onlineBusy ? html`<span class="spinner" role="progressbar" aria-label="Searching"></span>` : html`${icon('search-outline')}Search`}
        </button>
      </form>
      ${
        google
          ? html`<div class="chips" role="group" aria-label="Source">
            ${sources.map(
              ([value, label]) => html`<button
                type="button"
                class="chip"
                aria-pressed=${this.onlineSource === value ? 'true' : 'false'}
                @click=${() => {
                  this.onlineSource = value;
                  void this.runOnlineSearch();
                }}
              >
                ${label}
              </button>`,
            )}
          </div>`
          : nothing
      }
      ${this.onlineErrors.map((message) => html`<div class="info" role="alert">${icon('offline-outline')}<p>${message}</p></div>`)}
      ${
        results === null
          ? html`<div class="info">
            ${icon('information-outline')}
            <p>Only books that are free to read in full are shown. Open one to read it in the Tomewright reader; your page and bookmarks are saved.</p>
          </div>`
          : html`
            <div class="bar"><p class="count" role="status">${onlineCountLine(results.length)}</p></div>
            ${
              results.length
                ? html`<ul class="cards">
                  ${results.map((record) => this.renderOnlineCard(record))}
                </ul>`
                : html`<div class="state">
                  <p>
                    ${
                      this.others.length
                        ? 'No free copy that can be read here — see the matches below.'
                        : 'No free eBooks found. Try fewer words, or search by author.'
                    }
                  </p>
                </div>`
            }
            ${
              this.others.length
                ? html`<section class="others" aria-labelledby="others-heading">
                  <h2 id="others-heading">Not free to read here <small>${otherCountLine(this.others.length)}</small></h2>
                  <p>
                    These books are still under copyright, so they can't be read in full. Previews show the pages Google allows, right here
                    in the reader.${this.staff ? ' If the library owns a copy, add it as a print book.' : ''}
                  </p>
                  <ul class="rows">
                    ${this.others.map((record) => this.renderOtherRow(record))}
                  </ul>
                </section>`
                : nothing
            }
          `
      }
    `;
  }

  private renderPrint(): TemplateResult {
    const empty = (): unknown => {
      if (this.printQuery.trim()) return html`<p>No print books match “${this.printQuery}”.</p>`;
      if (this.staff)
        return html`<p>No print books yet. Use <b>Add print book</b> — type the ISBN to fill in the details automatically.</p>`;
      return html`<p>No print books in the catalog yet.</p>`;
    };
    return html`
      <div class="search" role="search">
        <input
          class="query"
          type="search"
          aria-label="Search print books"
          placeholder="Search title, author, subject, call number, ISBN…"
          .value=${this.printQuery}
          @input=${(event: Event) => {
            this.printQuery = (event.target as HTMLInputElement).value;
            this.printPage = 1;
            this.typing.run(() => void this.loadBooks());
          }}
        />
        ${
          this.printQuery
            ? html`<button
              type="button"
              class="ghost"
              @click=${() => {
                this.printQuery = '';
                this.printPage = 1;
                this.typing.cancel();
                void this.loadBooks();
              }}
            >
              Clear
            </button>`
            : nothing
        }
      </div>
      ${this.renderListing(this.books, printCountLine, empty, (page) => {
        this.printPage = page;
        void this.loadBooks().then(() => this.showTopOfList());
      })}
    `;
  }

  protected override render(): unknown {
    const tab = this.current;
    return html`
      ${this.renderHeader()} ${this.renderTabs()}
      <section aria-label=${TABS.find((entry) => entry.tab === tab)?.label ?? ''}>
        ${tab === 'holdings' ? this.renderHoldings() : tab === 'online' ? this.renderOnline() : this.renderPrint()}
      </section>
    `;
  }
}
customElements.define('catalog-page', CatalogPage);
export default CatalogPage;

declare global {
  interface HTMLElementTagNameMap {
    'catalog-page': CatalogPage;
  }
}
