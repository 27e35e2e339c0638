// The request client: one place that knows the service's address, adds the sign-in token and hands
// each request to a remote server over HTTP or to the in-process service of the desktop window.

import { buildSettings, LOCAL_API } from './build-settings';
import { ApiResponseError } from './errors';
import { KEYS, readKey, removeKey, writeKey } from './storage';
import { httpTransport } from './transport/http';
import { localTransport } from './transport/local';
import { parseJson, type Body, type Outgoing } from './transport/outgoing';

export type Params = Record<string, string | number | boolean | null | undefined>;

function trimAddress(address: string): string {
  return address.trim().replace(/\/+$/, '');
}

/** Hooks from the session store: the token to send and what to do when it is refused. */
export interface SignInHooks {
  token(): string | null;
  unauthorized(): void;
}

export class ApiClient {
  private base: string;

  signIn: SignInHooks = { token: () => null, unauthorized: () => undefined };

  constructor() {
    const stored = readKey(KEYS.apiUrl);
    this.base = stored ? trimAddress(stored) || buildSettings.apiUrl : buildSettings.apiUrl;
  }

  get baseUrl(): string {
    return this.base;
  }

  get isLocal(): boolean {
    return this.base === LOCAL_API;
  }

  hasOverride(): boolean {
    return Boolean(readKey(KEYS.apiUrl));
  }

  /** The address chosen at start-up; an override stored by the user wins. Not stored. */
  useServerDefault(address: string | null | undefined): void {
    if (!address || this.hasOverride()) return;
    this.base = trimAddress(address);
  }

  setBaseUrl(address: string): void {
    const cleaned = trimAddress(address ?? '');
    this.base = cleaned || buildSettings.apiUrl;
    if (cleaned && cleaned !== buildSettings.apiUrl) writeKey(KEYS.apiUrl, cleaned);
    else removeKey(KEYS.apiUrl);
  }

  url(path: string): string {
    return trimAddress(this.base) + path;
  }

  get<T = unknown>(path: string, params?: Params): Promise<T> {
    return this.send<T>({ method: 'GET', url: this.withQuery(path, params), body: null, headers: {}, bytes: false });
  }

  post<T = unknown>(path: string, body: Body = {}): Promise<T> {
    return this.send<T>({ method: 'POST', url: this.url(path), body, headers: {}, bytes: false });
  }

  put<T = unknown>(path: string, body: Body = {}): Promise<T> {
    return this.send<T>({ method: 'PUT', url: this.url(path), body, headers: {}, bytes: false });
  }

  delete<T = unknown>(path: string): Promise<T> {
    return this.send<T>({ method: 'DELETE', url: this.url(path), body: null, headers: {}, bytes: false });
  }

  async download(path: string, params?: Params): Promise<Uint8Array> {
    try {
      return await this.send<Uint8Array>({
        method: 'GET',
        url: this.withQuery(path, params),
        body: null,
        headers: {},
        bytes: true,
      });
    } catch (failure) {
      if (failure instanceof ApiResponseError && failure.body instanceof Uint8Array) {
        throw new ApiResponseError(failure.status, parseJson(new TextDecoder().decode(failure.body)), failure.url);
      }
      throw failure;
    }
  }

  private withQuery(path: string, params?: Params): string {
    const pairs = Object.entries(params ?? {}).filter(
      (entry): entry is [string, string | number | boolean] => entry[1] !== null && entry[1] !== undefined && entry[1] !== '',
    );
    const query = pairs.map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(String(v))}`).join('&');
    return this.url(path) + (query ? `?${query}` : '');
  }

  /** The sign-in layer, then the transport. */
  private async send<T>(request: Outgoing): Promise<T> {
    const token = this.signIn.token();
    request.headers.Accept = 'application/json';
    if (token) request.headers.Authorization = `Bearer ${token}`;
    try {
      return (await this.transport(request)) as T;
    } catch (failure) {
      if (failure instanceof ApiResponseError && failure.status === 401 && token && !/\/logout$/.test(request.url.split('?')[0] ?? '')) {
        this.signIn.unauthorized();
      }
      throw failure;
    }
  }

  private transport(request: Outgoing): Promise<unknown> {
    return request.url.startsWith(LOCAL_API) ? localTransport(request) : httpTransport(request);
  }
}

/** What the resource modules need of a client; tests hand in one whose answers they choose. */
export type Requester = Pick<ApiClient, 'get' | 'post' | 'put' | 'delete' | 'download'>;

export const api = new ApiClient();

/**
 * Chooses the service before the first screen: a stored override wins; else the program's own
 * "assets/config.json"; else, inside the desktop window, the in-process service.
 */
export async function chooseService(client: ApiClient, inOwnWindow: boolean): Promise<void> {
  let probe = '';
  try {
    const response = await fetch('/assets/config.json', { cache: 'no-store' });
    if (response.ok) {
      const config = (await response.json()) as { mode?: unknown; apiUrl?: unknown };
      if (config && config.mode === 'local') probe = LOCAL_API;
      else if (config && typeof config.apiUrl === 'string') probe = config.apiUrl;
    }
  } catch {
    probe = '';
  }
  client.useServerDefault(inOwnWindow ? probe || LOCAL_API : probe);
}
