import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  accessOf,
  headerFor,
  holdingsCountLine,
  holdingsSearch,
  onlineCountLine,
  onlineReady,
  ONLINE_KEYS,
  otherCountLine,
  pageLine,
  printCountLine,
  printSearch,
  tabFrom,
} from '../../../../ui/screens/catalog/catalog-logic';

afterEach(() => vi.useRealTimers());

describe('tabs', () => {
  it.each([
    ['print', 'print'],
    ['online', 'online'],
    ['holdings', 'holdings'],
    [undefined, 'holdings'],
    ['nonsense', 'holdings'],
  ])('%s opens %s', (value, tab) => {
    expect(tabFrom(value)).toBe(tab);
  });

  it('offers no call number search online', () => {
    expect(ONLINE_KEYS.map((key) => key.value)).toEqual(['all', 'title', 'author', 'subject', 'isbn']);
  });
});

describe('header', () => {
  it.each<[Parameters<typeof headerFor>, string, string]>([
    [['holdings', true, false], 'Catalog', 'Find an eBook'],
    [['holdings', false, false], 'eBook Holdings', 'Find an eBook'],
    [['print', false, false], 'eBook Holdings', 'Print books'],
  ])('%j', (args, eyebrow, title) => {
    expect(headerFor(...args)).toMatchObject({ eyebrow, title });
  });

  it('names Google Books only when it is offered', () => {
    expect(headerFor('online', false, true).text).toBe(
      'Free, public-domain eBooks from Open Library and Google Books, read right here on the tablet.',
    );
    expect(headerFor('online', false, false).text).toBe('Free, public-domain eBooks from Open Library, read right here on the tablet.');
  });
});

describe('count lines', () => {
  it.each([
    [holdingsCountLine(1, ''), '1 result'],
    [holdingsCountLine(0, ''), '0 results'],
    [holdingsCountLine(250, 'rizal'), '250 results for “rizal”'],
    [printCountLine(1), '1 title'],
    [printCountLine(27), '27 titles'],
    [onlineCountLine(1), '1 free eBook found'],
    [onlineCountLine(3), '3 free eBooks found'],
    [otherCountLine(1), '1 match'],
    [otherCountLine(2), '2 matches'],
  ])('%s', (line, want) => {
    expect(line).toBe(want);
  });

  it('shows the page only when there is more than one', () => {
    expect(pageLine(1, 1)).toBeNull();
    expect(pageLine(2, 5)).toBe('Page 2 of 5');
  });
});

describe('requests', () => {
  it('trims the query and asks for pages of 100', () => {
    expect(holdingsSearch('  noli ', 'title', 'Fiction', 2)).toEqual({ q: 'noli', by: 'title', type: 'Fiction', page: 2, per_page: 100 });
    expect(printSearch(' qa76 ', 1)).toEqual({ q: 'qa76', page: 1, per_page: 100 });
  });

  it.each([
    ['a', false],
    [' a ', false],
    ['ab', true],
    ['  no  ', true],
  ])('online search of %j is ready: %s', (q, ready) => {
    expect(onlineReady(q)).toBe(ready);
  });
});

describe('other results', () => {
  it.each([
    ['preview', 'ok', 'Preview · some pages', 'Preview'],
    ['borrow', 'warn', 'Under copyright', 'Details'],
    ['record', 'info', 'Record only · no digital copy', 'Details'],
    ['anything', 'info', 'Record only · no digital copy', 'Details'],
  ])('%s', (access, tone, text, action) => {
    expect(accessOf(access)).toEqual({ tone, text, action });
  });
});
