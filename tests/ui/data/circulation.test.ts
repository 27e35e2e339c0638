import { describe, expect, it, vi } from 'vitest';
import type { Requester } from '../../../ui/data/client';
import { borrowCopy, checkBorrow, identifyPatron, returnCopy } from '../../../ui/data/desk';
import { listLoans } from '../../../ui/data/loans';
import { cancelReservation, listReservations } from '../../../ui/data/reservations';

function recorder(answer: unknown = { data: [], meta: {} }) {
  const client = {
    get: vi.fn(async () => answer),
    post: vi.fn(async () => answer),
    put: vi.fn(),
    delete: vi.fn(),
    download: vi.fn(),
  };
  return client as typeof client & Requester;
}

describe('list queries', () => {
  it.each([
    [
      { status: 'active', q: '', perPage: 200 },
      { status: 'active', q: null, page: null, per_page: 200 },
    ],
    [
      { status: 'overdue', q: '  tw-000017 ', perPage: 200 },
      { status: 'overdue', q: 'tw-000017', page: null, per_page: 200 },
    ],
    [
      { status: 'all', q: 'Santos', page: 2, perPage: 200 },
      { status: 'all', q: 'Santos', page: 2, per_page: 200 },
    ],
    [
      { status: 'all', q: '', page: 1, perPage: 50 },
      { status: 'all', q: null, page: null, per_page: 50 },
    ],
  ])('loans %j', async (filter, query) => {
    const client = recorder();
    await listLoans(filter, client);
    expect(client.get).toHaveBeenCalledWith('/loans', query);
  });

  it('asks for reservations and cancels one by id', async () => {
    const client = recorder();
    await listReservations({ status: 'ready', q: ' Ana ', perPage: 200 }, client);
    expect(client.get).toHaveBeenCalledWith('/reservations', { status: 'ready', q: 'Ana', page: null, per_page: 200 });
    await cancelReservation(12, client);
    expect(client.post).toHaveBeenCalledWith('/reservations/12/cancel');
  });
});

describe('desk requests', () => {
  it('sends codes trimmed and upper-cased, with the patron only when one was read', async () => {
    const client = recorder({ data: { id: 1 } });
    await identifyPatron(' velm2025-00001 ', client);
    await checkBorrow(' tw-000001', 'VELM2025-00001', client);
    await borrowCopy('tw-000001 ', null, client);
    await returnCopy('\ttw-000002\n', client);
    expect(client.post.mock.calls).toEqual([
      ['/desk/patron', { code: 'VELM2025-00001' }],
      ['/desk/borrow/check', { code: 'TW-000001', patron: 'VELM2025-00001' }],
      ['/desk/borrow', { code: 'TW-000001' }],
      ['/desk/return', { code: 'TW-000002' }],
    ]);
  });

  it('unwraps the patron and the new loan from their answers', async () => {
    const client = recorder({ data: { id: 7, name: 'Ana' } });
    expect(await identifyPatron('X', client)).toEqual({ id: 7, name: 'Ana' });
    expect(await borrowCopy('TW-1', null, client)).toEqual({ id: 7, name: 'Ana' });
  });
});
