import { describe, expect, it } from 'vitest';
import {
  cleanIsbn,
  emptyForm,
  FILLED_WITH_CALL_NUMBER,
  FILLED_WITHOUT_CALL_NUMBER,
  formBroken,
  formFields,
  formFromPrefill,
  isbnReady,
  lookupNote,
  mergeLookup,
  type BookForm,
} from '../../../../ui/components/app-book-form-modal/book-form';
import type { IsbnDetails } from '../../../../ui/data/books';

const found: IsbnDetails = {
  title: 'Found Title',
  author: 'Found Author',
  subject: 'Found Subject',
  publisher: 'Found House',
  year: 2008,
  isbn: '9780321544285',
  cover_url: 'http://covers/b/id/5-M.jpg',
  call_number: 'QA76 .B743 2008',
  shelf_location: 'Science (Q)',
};

describe('ISBN cleaning', () => {
  it.each([
    ['978-0-321-54428-5', '9780321544285', true],
    ['0-8044-2957-x', '080442957x', true],
    ['12345', '12345', false],
    ['978-0-321-54428', '978032154428', false],
    ['  ', '', false],
  ])('%s', (entry, cleaned, ready) => {
    expect(cleanIsbn(entry)).toBe(cleaned);
    expect(isbnReady(cleanIsbn(entry))).toBe(ready);
  });
});

describe('look-up fill-in', () => {
  it('keeps what was typed, fills the empty fields and never touches description or copies', () => {
    const typed: BookForm = { ...emptyForm(), isbn: '978-0-321-54428-5', title: 'My Title', description: 'Mine', copies: '3' };
    const merged = mergeLookup(typed, found);
    expect(merged).toEqual({
      ...typed,
      isbn: '9780321544285',
      title: 'My Title',
      author: 'Found Author',
      subject: 'Found Subject',
      publisher: 'Found House',
      year: '2008',
      cover_url: 'http://covers/b/id/5-M.jpg',
      call_number: 'QA76 .B743 2008',
      shelf_location: 'Science (Q)',
    });
  });

  it('treats a field of blanks as empty and leaves missing answers empty', () => {
    const merged = mergeLookup({ ...emptyForm(), shelf_location: '  ' }, { ...found, shelf_location: null, author: null });
    expect(merged.shelf_location).toBe('');
    expect(merged.author).toBe('');
  });

  it('says whether a call number came with the answer', () => {
    expect(lookupNote(found)).toBe(FILLED_WITH_CALL_NUMBER);
    expect(lookupNote({ ...found, call_number: null })).toBe(FILLED_WITHOUT_CALL_NUMBER);
  });
});

describe('form rules', () => {
  const form = (change: Partial<BookForm>): BookForm => ({ ...emptyForm(), title: 'T', ...change });
  it.each<[string, Partial<BookForm>, boolean, boolean]>([
    ['a title and one copy', {}, true, false],
    ['no title', { title: '' }, true, true],
    ['a title of blanks (the service answers it)', { title: '   ' }, true, false],
    ['no copies', { copies: '' }, true, true],
    ['0 copies', { copies: '0' }, true, true],
    ['2.5 copies', { copies: '2.5' }, true, true],
    ['200 copies', { copies: '200' }, true, false],
    ['201 copies', { copies: '201' }, true, true],
    ['copies are not asked when editing', { copies: '' }, false, false],
  ])('%s', (_name, change, isNew, broken) => {
    expect(formBroken(form(change), isNew)).toBe(broken);
  });
});

describe('what is sent', () => {
  it('sends the year as a number, empty year and cover as null, and copies only for a new book', () => {
    const fields = formFields({ ...emptyForm(), title: 'T', year: '2001', copies: '4' }, true);
    expect(fields).toMatchObject({ title: 'T', year: 2001, cover_url: null, copies: 4 });
    const edit = formFields({ ...emptyForm(), title: 'T', year: '', cover_url: 'x' }, false);
    expect(edit.year).toBeNull();
    expect(edit.cover_url).toBe('x');
    expect('copies' in edit).toBe(false);
  });

  it('starts a prefilled form from the record, with one copy', () => {
    expect(formFromPrefill({ title: 'Noli', author: 'Rizal', year: 1887, isbn: '123', publisher: null, cover_url: null })).toEqual({
      ...emptyForm(),
      title: 'Noli',
      author: 'Rizal',
      year: '1887',
      isbn: '123',
    });
  });
});
