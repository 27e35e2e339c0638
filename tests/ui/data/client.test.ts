import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient, chooseService } from '../../../ui/data/client';
import { ApiResponseError, errorText, UNREACHABLE_TEXT } from '../../../ui/data/errors';
import type { HostObject } from '../../../ui/data/transport/bridge';
import { buildSettings, LOCAL_API } from '../../../ui/data/build-settings';
import { EXPIRED, Session } from '../../../ui/data/session';
import { followSession } from '../../../ui/shell/session-navigation';

const OVERRIDE = 'tomewright.apiUrl';

function jsonResponse(status: number, body: unknown): Response {
  return new Response(body === undefined ? '' : JSON.stringify(body), {
    status,
    headers: { 'Content-Type': 'application/json' },
  });
}

/** A stand-in for the desktop window's channel object that answers with a function of the envelope. */
function fakeHost(answer: (envelope: Record<string, unknown>) => { status: number; body: unknown }) {
  const listeners: ((id: number, json: string) => void)[] = [];
  const seen: Record<string, unknown>[] = [];
  const host: HostObject = {
    request(id, envelopeJson) {
      const envelope = JSON.parse(envelopeJson) as Record<string, unknown>;
      seen.push(envelope);
      queueMicrotask(() => listeners.forEach((listener) => listener(id, JSON.stringify(answer(envelope)))));
    },
    answered: { connect: (listener) => listeners.push(listener) },
    resetDemo: (callback) => callback?.(),
    openLink: () => undefined,
  };
  return { host, seen };
}

beforeEach(() => {
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('error text', () => {
  it.each([
    ['no answer at all', new ApiResponseError(0, null, 'x'), UNREACHABLE_TEXT],
    ['the first field error wins over the message', new ApiResponseError(422, { message: 'A', errors: { code: ['B'] } }, 'x'), 'B'],
    ['the message alone', new ApiResponseError(422, { message: 'A' }, 'x'), 'A'],
    ['an empty body', new ApiResponseError(502, null, 'x'), 'Server error (502).'],
    ['a body without a message', new ApiResponseError(500, { ok: false }, 'x'), 'Server error (500).'],
    ['any other failure with a message', new Error('Disk full.'), 'Disk full.'],
    ['anything else', { weird: true }, 'Something went wrong.'],
  ])('%s', (_name, failure, text) => {
    expect(errorText(failure)).toBe(text);
  });
});

describe('base address', () => {
  it.each([
    ['http://10.0.0.5:8000/api//', 'http://10.0.0.5:8000/api', 'http://10.0.0.5:8000/api'],
    ['  http://10.0.0.5:8000/api/  ', 'http://10.0.0.5:8000/api', 'http://10.0.0.5:8000/api'],
    ['', buildSettings.apiUrl, null],
    ['   ', buildSettings.apiUrl, null],
    [buildSettings.apiUrl, buildSettings.apiUrl, null],
    [`${buildSettings.apiUrl}/`, buildSettings.apiUrl, null],
    [LOCAL_API, LOCAL_API, LOCAL_API],
  ])('setBaseUrl(%j) uses %s and stores %s', (address, base, stored) => {
    localStorage.setItem(OVERRIDE, 'http://old.example/api');
    const client = new ApiClient();
    client.setBaseUrl(address);
    expect(client.baseUrl).toBe(base);
    expect(localStorage.getItem(OVERRIDE)).toBe(stored);
    expect(client.isLocal).toBe(base === LOCAL_API);
    expect(new ApiClient().baseUrl).toBe(base); // and the next start agrees
  });

  it('builds addresses from the base without doubling slashes', () => {
    const client = new ApiClient();
    client.useServerDefault('http://host:8000/api///');
    expect(client.url('/books')).toBe('http://host:8000/api/books');
  });

  it('keeps working for this run when storage refuses writes', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });
    const client = new ApiClient();
    client.setBaseUrl('http://elsewhere:8000/api');
    expect(client.baseUrl).toBe('http://elsewhere:8000/api');
  });
});

describe('start-up choice of service', () => {
  it.each([
    // [override, config.json answer, desktop window, expected base]
    [null, { mode: 'local' }, false, LOCAL_API],
    [null, { apiUrl: 'http://srv:8000/api/' }, false, 'http://srv:8000/api'],
    [null, null, false, buildSettings.apiUrl],
    [null, null, true, LOCAL_API],
    [null, 'not json', true, LOCAL_API],
    [null, { apiUrl: 'http://srv:8000/api' }, true, 'http://srv:8000/api'],
    ['http://mine:8000/api', { mode: 'local' }, true, 'http://mine:8000/api'],
  ])('override %s, config %j, desktop %s gives %s', async (override, config, desktop, base) => {
    if (override) localStorage.setItem(OVERRIDE, override);
    vi.stubGlobal(
      'fetch',
      vi.fn(async () =>
        config === null
          ? new Response('missing', { status: 404 })
          : new Response(typeof config === 'string' ? config : JSON.stringify(config)),
      ),
    );
    const client = new ApiClient();
    await chooseService(client, desktop);
    expect(client.baseUrl).toBe(base);
  });
});

describe('HTTP transport and the sign-in layer', () => {
  it('leaves out empty parameters and sends the token', async () => {
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => jsonResponse(200, { data: [] }));
    vi.stubGlobal('fetch', fetchMock);
    const client = new ApiClient();
    client.useServerDefault('http://srv/api');
    client.signIn = { token: () => 'local.3.abc', unauthorized: () => undefined };
    await client.get('/books', { q: '', page: 2, kind: null, a: 'x y' });
    const [url, init] = fetchMock.mock.calls[0] ?? [];
    expect(url).toBe('http://srv/api/books?page=2&a=x%20y');
    expect(init?.headers).toMatchObject({ Accept: 'application/json', Authorization: 'Bearer local.3.abc' });
  });

  it('reports an unreachable server as status 0', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))),
    );
    const client = new ApiClient();
    const failure = await client.get('/me').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiResponseError);
    expect((failure as ApiResponseError).status).toBe(0);
    expect(errorText(failure)).toBe(UNREACHABLE_TEXT);
  });

  it('clears the session and goes to /login on a 401 for a request that carried a token', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => jsonResponse(401, { message: 'Unauthenticated.' })),
    );
    const client = new ApiClient();
    const session = new Session(client);
    const unfollow = followSession(session); // the shell's part: a refused token leads to /login
    session.store('local.3.abc', { id: 3, library_number: 'VELM2026-00003', name: 'Ana', category: null, role: 'patron' });
    window.history.replaceState(null, '', '/home');
    const failure = await client.get('/me').catch((e: unknown) => e);
    expect((failure as ApiResponseError).status).toBe(401);
    expect(session.signedIn).toBe(false);
    expect(localStorage.getItem('tomewright.token')).toBeNull();
    expect(window.location.pathname).toBe('/login');
    unfollow();
  });

  it('reports a refused token as "expired" and leaves moving to the shell', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => jsonResponse(401, { message: 'Unauthenticated.' })),
    );
    const client = new ApiClient();
    const session = new Session(client);
    const expired = vi.fn();
    session.addEventListener(EXPIRED, expired);
    session.store('local.3.abc', { id: 3, library_number: 'VELM2026-00003', name: 'Ana', category: null, role: 'patron' });
    window.history.replaceState(null, '', '/home');
    await client.get('/me').catch(() => undefined);
    expect(expired).toHaveBeenCalledTimes(1);
    expect(session.signedIn).toBe(false);
    expect(window.location.pathname).toBe('/home');
  });

  it('does not navigate on a 401 from /logout, nor without a token', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => jsonResponse(401, { message: 'Unauthenticated.' })),
    );
    const client = new ApiClient();
    const unauthorized = vi.fn();
    client.signIn = { token: () => 'local.3.abc', unauthorized };
    await client.post('/logout').catch(() => undefined);
    client.signIn = { token: () => null, unauthorized };
    await client.get('/me').catch(() => undefined);
    expect(unauthorized).not.toHaveBeenCalled();
  });

  it('reads an export error body that arrived as bytes', async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => jsonResponse(422, { message: 'Pick a report.' })),
    );
    const client = new ApiClient();
    const failure = await client.download('/reports/x/export').catch((e: unknown) => e);
    expect(errorText(failure)).toBe('Pick a report.');
  });
});

describe('local transport', () => {
  it('hands the envelope to the desktop bridge without touching the network', async () => {
    const { host, seen } = fakeHost(() => ({ status: 200, body: { data: [1] } }));
    window.tomewrightHost = Promise.resolve(host);
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    const client = new ApiClient();
    client.setBaseUrl(LOCAL_API);
    client.signIn = { token: () => 'local.1.x', unauthorized: () => undefined };
    await expect(client.get('/books', { q: '', page: 2 })).resolves.toEqual({ data: [1] });
    await client.post('/ebooks/12%2F3/progress', { page: 4 });
    expect(fetchMock).not.toHaveBeenCalled();
    expect(seen[0]).toEqual({
      method: 'GET',
      path: '/books',
      query: [['page', '2']],
      body: null,
      form: null,
      authorization: 'Bearer local.1.x',
    });
    expect(seen[1]).toMatchObject({ method: 'POST', path: '/ebooks/12%2F3/progress', query: [], body: { page: 4 } });
  });

  it('turns error answers into failures with their status and body', async () => {
    const { host } = fakeHost(() => ({
      status: 422,
      body: { message: 'Incorrect password.', errors: { password: ['Incorrect password.'] } },
    }));
    window.tomewrightHost = Promise.resolve(host);
    const client = new ApiClient();
    client.setBaseUrl(LOCAL_API);
    const failure = await client.post('/login', {}).catch((e: unknown) => e);
    expect((failure as ApiResponseError).status).toBe(422);
    expect(errorText(failure)).toBe('Incorrect password.');
  });

  it('carries uploads as Base64 files', async () => {
    const { host, seen } = fakeHost(() => ({ status: 201, body: { ok: true } }));
    window.tomewrightHost = Promise.resolve(host);
    const client = new ApiClient();
    client.setBaseUrl(LOCAL_API);
    const form = new FormData();
    form.append('title', 'Noli');
    form.append('file', new File([new Uint8Array([37, 80, 68, 70])], 'noli.pdf', { type: 'application/pdf' }));
    await client.post('/ebooks', form);
    expect(seen[0]).toMatchObject({
      body: null,
      form: {
        fields: [['title', 'Noli']],
        files: [{ field: 'file', fileName: 'noli.pdf', contentType: 'application/pdf', base64: 'JVBERg==' }],
      },
    });
  });
});
