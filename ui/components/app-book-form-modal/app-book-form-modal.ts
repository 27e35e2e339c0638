// The modal form in which staff add a printed book or edit one. A new book can be filled in from its
// ISBN through the library's outside catalogue service.

import { html, LitElement, nothing } from 'lit';
import { unsafeSVG } from 'lit/directives/unsafe-svg.js';
import { createBook, lookupIsbn, updateBook, type Book } from '../../data/books';
import { errorText } from '../../data/errors';
import { iconSvg } from '../../lib/icons';
import { sharedStyles } from '../../lib/styles';
import {
  cleanIsbn,
  emptyForm,
  formBroken,
  formFields,
  formFromBook,
  formFromPrefill,
  isbnReady,
  ISBN_LENGTH_NOTE,
  lookupNote,
  mergeLookup,
  type BookForm,
  type BookPrefill,
} from './book-form';
import { bookFormStyles } from './app-book-form-modal.styles';

export interface BookFormOptions {
  book?: Book | null;
  prefill?: BookPrefill | null;
}

let formCount = 0;

export class AppBookFormModal extends LitElement {
  static override properties = {
    form: { state: true },
    busy: { state: true },
    looking: { state: true },
    error: { state: true },
    note: { state: true },
  };

  static override styles = [sharedStyles, bookFormStyles];

  declare form: BookForm;
  declare busy: boolean;
  declare looking: boolean;
  declare error: string;
  declare note: string;
  book: Book | null = null;
  private settle: (book: Book | null) => void = () => undefined;
  private returnFocus: HTMLElement | null = null;
  private readonly headingId = `tw-book-form-${++formCount}`;

  constructor() {
    super();
    this.form = emptyForm();
    this.busy = false;
    this.looking = false;
    this.error = '';
    this.note = '';
  }

  /** Opens the form; gives the saved book, or null when closed without saving. */
  static open(options: BookFormOptions = {}): Promise<Book | null> {
    const element = document.createElement('app-book-form-modal');
    element.book = options.book ?? null;
    if (options.book) element.form = formFromBook(options.book);
    else if (options.prefill) element.form = formFromPrefill(options.prefill);
    element.returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    document.body.append(element);
    return new Promise((resolve) => {
      element.settle = resolve;
      void element.updateComplete.then(() => {
        element.dialog.showModal();
        element.renderRoot.querySelector<HTMLInputElement>('input')?.focus();
        // A record found online with an ISBN is looked up at once.
        if (!options.book && options.prefill?.isbn) void element.lookUp();
      });
    });
  }

  private get dialog(): HTMLDialogElement {
    return this.renderRoot.querySelector('dialog') as HTMLDialogElement;
  }

  private get isNew(): boolean {
    return this.book === null;
  }

  private finish(book: Book | null): void {
    if (this.dialog.open) this.dialog.close();
    this.remove();
    this.returnFocus?.focus();
    this.settle(book);
  }

  private set(key: keyof BookForm, value: string): void {
    this.form = { ...this.form, [key]: value };
  }

  async lookUp(): Promise<void> {
    if (this.looking) return;
    const isbn = cleanIsbn(this.form.isbn);
    if (!isbnReady(isbn)) {
      this.note = ISBN_LENGTH_NOTE;
      return;
    }
    this.note = '';
    this.looking = true;
    try {
      const found = await lookupIsbn(isbn);
      this.form = mergeLookup(this.form, found);
      this.note = lookupNote(found);
    } catch (failure) {
      this.note = errorText(failure);
    } finally {
      this.looking = false;
    }
  }

  private async save(event: Event): Promise<void> {
    event.preventDefault();
    if (this.busy || formBroken(this.form, this.isNew)) return;
    this.busy = true;
    this.error = '';
    try {
      const fields = formFields(this.form, this.isNew);
      const answer = this.book ? await updateBook(this.book.id, fields) : await createBook(fields);
      this.finish(answer.data);
    } catch (failure) {
      this.error = errorText(failure);
    } finally {
      this.busy = false;
    }
  }

  private field(key: keyof BookForm, label: string, options: { placeholder?: string; cls?: string; type?: string; mode?: string } = {}) {
    return html`<label class="field ${options.cls === 'wide' ? 'wide' : ''}">
      ${label}
      <input
        name=${key}
        type=${options.type ?? 'text'}
        class=${options.cls === 'call' ? 'call' : ''}
        inputmode=${options.mode ?? nothing}
        placeholder=${options.placeholder ?? nothing}
        autocomplete="off"
        .value=${this.form[key]}
        @input=${(event: Event) => this.set(key, (event.target as HTMLInputElement).value)}
      />
    </label>`;
  }

  protected override render(): unknown {
    const broken = formBroken(this.form, this.isNew);
    return html`<dialog
      aria-labelledby=${this.headingId}
      @cancel=${(event: Event) => {
        event.preventDefault();
        this.finish(null);
      }}
    >
      <form novalidate @submit=${(event: Event) => void this.save(event)}>
        <header>
          <h2 id=${this.headingId}>${this.isNew ? 'Add print book' : 'Edit print book'}</h2>
          <button type="button" class="ghost" @click=${() => this.finish(null)}>Close</button>
        </header>
        <div class="isbn-row">
          ${this.field('isbn', 'ISBN', { placeholder: '978-971-23-0141-5', mode: 'numeric' })}
          <button type="button" ?disabled=${this.looking} aria-busy=${this.looking ? 'true' : 'false'} @click=${() => void this.lookUp()}>
            ${
              this.looking
                ? html`<span class="spinner dark" role="progressbar" aria-label="Looking up the ISBN"></span>`
                : html`<span class="icon" aria-hidden="true">${unsafeSVG(iconSvg('search-outline'))}</span>`
            }
            Look up
          </button>
        </div>
        ${this.note ? html`<p class="note" role="status">${this.note}</p>` : nothing}
        <div class="grid">
          ${this.field('title', 'Title *', { cls: 'wide' })} ${this.field('author', 'Author')} ${this.field('subject', 'Subject')}
          ${this.field('call_number', 'Call number', { placeholder: 'QA76 .R49 2021', cls: 'call' })}
          ${this.field('shelf_location', 'Shelf location', { placeholder: 'Shelf 2A' })} ${this.field('publisher', 'Publisher')}
          ${this.field('year', 'Year', { type: 'number', mode: 'numeric' })}
          ${this.field('cover_url', 'Cover image URL', { placeholder: 'Filled in by ISBN look-up', cls: 'wide' })}
          <label class="field wide">
            Description
            <textarea
              name="description"
              .value=${this.form.description}
              @input=${(event: Event) => this.set('description', (event.target as HTMLTextAreaElement).value)}
            ></textarea>
          </label>
          ${
            this.isNew
              ? html`<label class="field">
                Number of copies *
                <input
                  name="copies"
                  type="number"
                  min="1"
                  max="200"
                  inputmode="numeric"
                  .value=${this.form.copies}
                  @input=${(event: Event) => this.set('copies', (event.target as HTMLInputElement).value)}
                />
                <span class="hint">Each copy gets its own QR label.</span>
              </label>`
              : nothing
          }
        </div>
        ${this.error ? html`<div class="error" role="alert">${this.error}</div>` : nothing}
        <div class="actions">
          <button type="button" class="ghost" @click=${() => this.finish(null)}>Cancel</button>
          <button type="submit" class="primary" ?disabled=${this.busy || broken} aria-busy=${this.busy ? 'true' : 'false'}>
            ${this.busy ? html`<span class="spinner" role="progressbar" aria-label="Saving"></span>` : nothing}
            ${this.isNew ? 'Add book' : 'Save changes'}
          </button>
        </div>
      </form>
    </dialog>`;
  }
}
customElements.define('app-book-form-modal', AppBookFormModal);

declare global {
  interface HTMLElementTagNameMap {
    'app-book-form-modal': AppBookFormModal;
  }
}
