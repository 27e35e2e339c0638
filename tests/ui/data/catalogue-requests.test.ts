import { describe, expect, it, vi } from 'vitest';
import { addCopies, changeCopy, lookupIsbn, searchBooks } from '../../../ui/data/books';
import type { Requester } from '../../../ui/data/client';
import { searchEbooks } from '../../../ui/data/ebooks';
import { addHolding, searchOnline } from '../../../ui/data/online';

function recorder(answer: unknown = { data: [] }) {
  const client = { get: vi.fn(), post: vi.fn(), put: vi.fn(), delete: vi.fn(), download: vi.fn() };
  for (const method of [client.get, client.post, client.put, client.delete]) method.mockResolvedValue(answer);
  return { client, requester: client as unknown as Requester };
}

describe('catalogue requests', () => {
  it('asks for books, e-books and online titles with the search keys', async () => {
    const { client, requester } = recorder();
    await searchBooks({ q: ' qa76 ', page: 2, per_page: 100 }, requester);
    await searchEbooks({ q: 'rizal', by: 'author', type: 'Fiction', per_page: 100 }, requester);
    await searchOnline({ q: ' gardening ', by: 'title', source: 'all' }, requester);
    expect(client.get.mock.calls).toEqual([
      ['/books', { q: 'qa76', page: 2, per_page: 100 }],
      ['/ebooks', { q: 'rizal', by: 'author', type: 'Fiction', page: undefined, per_page: 100 }],
      ['/ebooks/online', { q: 'gardening', by: 'title', source: 'all' }],
    ]);
  });

  it('sends copy changes and look-ups to their paths, escaping what goes in the path', async () => {
    const { client, requester } = recorder({ data: { isbn: '1' } });
    await addCopies(7, 2, requester);
    await changeCopy(3, { withdrawn: true }, requester);
    await addHolding('openlibrary', 'OL1W', 'Fiction', requester);
    expect(await lookupIsbn('12/3', requester)).toEqual({ isbn: '1' });
    expect(client.post.mock.calls).toEqual([
      ['/books/7/copies', { count: 2 }],
      ['/ebooks/holdings', { source: 'openlibrary', external_id: 'OL1W', material_type: 'Fiction' }],
    ]);
    expect(client.put.mock.calls).toEqual([['/copies/3', { withdrawn: true }]]);
    expect(client.get.mock.calls).toEqual([['/lookup/isbn/12%2F3']]);
  });
});
