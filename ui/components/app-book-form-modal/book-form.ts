// The book form's rules, apart from the element: what the fields start with, how the ISBN look-up
// fills them in, when the form may be sent and what is sent.

import type { Book, BookFields, IsbnDetails } from '../../data/books';

export interface BookForm {
  isbn: string;
  title: string;
  author: string;
  subject: string;
  call_number: string;
  shelf_location: string;
  publisher: string;
  /** As typed in the number field; empty when none. */
  year: string;
  cover_url: string;
  description: string;
  copies: string;
}

/** Fields a new book may start with, e.g. from a record found online. */
export interface BookPrefill {
  title?: string | null;
  author?: string | null;
  year?: number | null;
  isbn?: string | null;
  publisher?: string | null;
  cover_url?: string | null;
}

export const ISBN_LENGTH_NOTE = 'Type a 10- or 13-digit ISBN first.';
export const FILLED_WITH_CALL_NUMBER = 'Details, call number and section filled in from Open Library. Check them, then save.';
export const FILLED_WITHOUT_CALL_NUMBER = 'Details filled in from Open Library. It has no call number for this book, so add one.';
export const MAX_COPIES = 200;

const text = (value: string | number | null | undefined): string => (value == null ? '' : String(value));

export function emptyForm(): BookForm {
  return {
    isbn: '',
    title: '',
    author: '',
    subject: '',
    call_number: '',
    shelf_location: '',
    publisher: '',
    year: '',
    cover_url: '',
    description: '',
    copies: '1',
  };
}

export function formFromBook(book: Book): BookForm {
  return {
    ...emptyForm(),
    isbn: text(book.isbn),
    title: text(book.title),
    author: text(book.author),
    subject: text(book.subject),
    call_number: text(book.call_number),
    shelf_location: text(book.shelf_location),
    publisher: text(book.publisher),
    year: text(book.year),
    cover_url: text(book.cover_url),
    description: text(book.description),
  };
}

export function formFromPrefill(prefill: BookPrefill): BookForm {
  return {
    ...emptyForm(),
    isbn: text(prefill.isbn),
    title: text(prefill.title),
    author: text(prefill.author),
    publisher: text(prefill.publisher),
    year: text(prefill.year),
    cover_url: text(prefill.cover_url),
  };
}

/** Only 0–9, X and x count; a look-up needs 10 or 13 of them. */
export function cleanIsbn(entry: string): string {
  return entry.replace(/[^0-9Xx]/g, '');
}

export function isbnReady(cleaned: string): boolean {
  return cleaned.length === 10 || cleaned.length === 13;
}

const FILLABLE = ['title', 'author', 'subject', 'publisher', 'year', 'cover_url', 'call_number', 'shelf_location'] as const;

/** The look-up fills only empty fields; the description and the copies are the librarian's. */
export function mergeLookup(form: BookForm, found: IsbnDetails): BookForm {
  const merged: BookForm = { ...form, isbn: found.isbn };
  for (const key of FILLABLE) {
    if (!merged[key].trim()) merged[key] = text(found[key]);
  }
  return merged;
}

export function lookupNote(found: IsbnDetails): string {
  return found.call_number ? FILLED_WITH_CALL_NUMBER : FILLED_WITHOUT_CALL_NUMBER;
}

/** Whether the form breaks a rule: a title, and for a new book 1 to 200 copies. Blank titles pass; the service answers them. */
export function formBroken(form: BookForm, isNew: boolean): boolean {
  if (form.title === '') return true;
  if (!isNew) return false;
  const copies = Number(form.copies);
  return form.copies.trim() === '' || !Number.isInteger(copies) || copies < 1 || copies > MAX_COPIES;
}

export function formFields(form: BookForm, isNew: boolean): BookFields {
  const fields: BookFields = {
    isbn: form.isbn,
    title: form.title,
    author: form.author,
    subject: form.subject,
    call_number: form.call_number,
    shelf_location: form.shelf_location,
    publisher: form.publisher,
    year: form.year.trim() === '' ? null : Number(form.year),
    cover_url: form.cover_url.trim() === '' ? null : form.cover_url,
    description: form.description,
  };
  if (isNew) fields.copies = Number(form.copies);
  return fields;
}
