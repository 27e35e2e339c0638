import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiClient, chooseService } from '../../../ui/data/client';
import { ApiResponseError, errorText, UNREACHABLE_TEXT } from '../../../ui/data/errors';
import type { HostObject } from '../../../ui/data/transport/bridge';
import { ARRIVAL_LIMIT_MS, NOT_RECEIVED_TEXT } from '../../../ui/data/transport/bridge-uploads';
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
function fakeHost(answer: (envelope: Record<string, unknown>) => { status: number; body: unknown }, uploadLimit = 1000) {
  const listeners: ((id: number, json: string) => void)[] = [];
  const arrivedListeners: ((id: string, ok: boolean) => void)[] = [];
  const seen: Record<string, unknown>[] = [];
  const opened: string[] = [];
  const dropped: string[] = [];
  const host: HostObject = {
    request(id, envelopeJson) {
      const envelope = JSON.parse(envelopeJson) as Record<string, unknown>;
      seen.push(envelope);
      queueMicrotask(() => listeners.forEach((listener) => listener(id, JSON.stringify(answer(envelope)))));
    },
    answered: { connect: (listener) => listeners.push(listener) },
    openUpload(size, callback) {
      const refused = size > uploadLimit;
      const id = `upload-${opened.length + 1}`;
      if (!refused) opened.push(id);
      const reply = refused ? { status: 413, body: { message: 'Too large.' } } : { status: 200, body: { id } };
      queueMicrotask(() => callback(JSON.stringify(reply)));
    },
    dropUpload: (id) => dropped.push(id),
    uploadArrived: { connect: (listener) => arrivedListeners.push(listener) },
    resetDemo: (callback) => callback?.(),
    openLink: () => undefined,
  };
  const arrive = (id: string, ok: boolean) => arrivedListeners.forEach((listener) => listener(id, ok));
  return { host, seen, opened, dropped, arrive };
}

/**
 * Blob addresses as the engine keeps them, and the downloads the page starts: `onDownload` plays
 * the window's part for each (link name, blob).
 */
function fakeDownloads(onDownload: (name: string, blob: Blob) => void) {
  const blobs = new Map<string, Blob>();
  vi.stubGlobal(
    'URL',
    class extends URL {
      static override createObjectURL(blob: Blob): string {
        const address = `blob:app://local/${blobs.size + 1}`;
        blobs.set(address, blob);
        return address;
      }
      static override revokeObjectURL(address: string): void {
        blobs.delete(address);
      }
    },
  );
  vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
    const blob = blobs.get(this.href);
    if (blob) onDownload(this.download, blob);
  });
  return blobs;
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

  it('hands files to the window as downloads of their blob and names them in the request', async () => {
    const { host, seen, opened, arrive } = fakeHost(() => ({ status: 201, body: { ok: true } }));
    window.tomewrightHost = Promise.resolve(host);
    const received = new Map<string, Blob>();
    const blobs = fakeDownloads((name, blob) => {
      received.set(name, blob);
      queueMicrotask(() => arrive(name, true));
    });
    const client = new ApiClient();
    client.setBaseUrl(LOCAL_API);
    const bytes = new Uint8Array([37, 80, 68, 70, 45, 49]);
    const form = new FormData();
    form.append('title', 'Noli');
    form.append('file', new File([bytes], 'noli.pdf', { type: 'application/pdf' }));
    await expect(client.post('/ebooks', form)).resolves.toEqual({ ok: true });
    expect(opened).toEqual(['upload-1']);
    expect(seen[0]).toMatchObject({
      body: null,
      form: {
        fields: [['title', 'Noli']],
        files: [{ field: 'file', fileName: 'noli.pdf', contentType: 'application/pdf', upload: 'upload-1' }],
      },
    });
    expect(new Uint8Array(await (received.get('upload-1') as Blob).arrayBuffer())).toEqual(bytes);
    expect(blobs.size).toBe(0); // the blob address is let go once the window has the file
  });

  it('refuses a file over the window limit with its answer, before any download or request', async () => {
    const { host, seen, opened } = fakeHost(() => ({ status: 201, body: {} }), 3);
    window.tomewrightHost = Promise.resolve(host);
    const downloads: string[] = [];
    fakeDownloads((name) => downloads.push(name));
    const client = new ApiClient();
    client.setBaseUrl(LOCAL_API);
    const form = new FormData();
    form.append('file', new File([new Uint8Array(4)], 'big.pdf', { type: 'application/pdf' }));
    const failure = await client.post('/ebooks', form).catch((e: unknown) => e);
    expect((failure as ApiResponseError).status).toBe(413);
    expect(errorText(failure)).toBe('Too large.');
    expect(opened).toEqual([]);
    expect(downloads).toEqual([]);
    expect(seen).toHaveLength(0);
  });

  it.each([
    ['the window reports the file incomplete', 'refused'],
    ['the window never receives the file', 'silent'],
  ])('drops the upload and sends no request when %s', async (_case, how) => {
    vi.useFakeTimers();
    try {
      const { host, seen, dropped, arrive } = fakeHost(() => ({ status: 201, body: {} }));
      window.tomewrightHost = Promise.resolve(host);
      fakeDownloads((name) => {
        if (how === 'refused') queueMicrotask(() => arrive(name, false));
      });
      const client = new ApiClient();
      client.setBaseUrl(LOCAL_API);
      const form = new FormData();
      form.append('file', new File([new Uint8Array(4)], 'gone.pdf', { type: 'application/pdf' }));
      const outcome = client.post('/ebooks', form).catch((e: unknown) => e);
      await vi.advanceTimersByTimeAsync(ARRIVAL_LIMIT_MS);
      const failure = await outcome;
      expect((failure as ApiResponseError).status).toBe(500);
      expect(errorText(failure)).toBe(NOT_RECEIVED_TEXT);
      expect(dropped).toEqual(['upload-1']);
      expect(seen).toHaveLength(0);
    } finally {
      vi.useRealTimers();
    }
  });
});
