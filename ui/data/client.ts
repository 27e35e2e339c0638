// The request client: one place that knows the service's address, adds the sign-in token and hands
// each request to a remote server over HTTP or to the in-process service of the desktop window.

import { bridgeRequest, type EnvelopeForm, type RequestEnvelope } from './transport/bridge';
import { buildSettings, LOCAL_API } from './build-settings';
import { KEYS, readKey, removeKey, writeKey } from './storage';

export type Params = Record<string, string | number | boolean | null | undefined>;
export type Body = Record<string, unknown> | FormData;

/** A failed request: the status (0 when no answer arrived) and the parsed JSON body. */
export class ApiResponseError extends Error {
  constructor(
    readonly status: number,
    readonly body: unknown,
    readonly url: string,
  ) {
    super(`Request failed with status ${status}`);
    this.name = 'ApiResponseError';
  }
}

export const UNREACHABLE_TEXT =
  'Cannot reach the library server. Check the Wi-Fi and the server address, or use the demo data on this device.';

/** One sentence for the user, whatever the failure. */
export function errorText(failure: unknown): string {
  if (failure instanceof ApiResponseError) {
    if (failure.status === 0) return UNREACHABLE_TEXT;
    const body = (failure.body && typeof failure.body === 'object' ? failure.body : {}) as Record<string, unknown>;
    const errors = body.errors;
    if (errors && typeof errors === 'object') {
      for (const messages of Object.values(errors as Record<string, unknown>)) {
        const first: unknown = Array.isArray(messages) ? messages[0] : messages;
        if (typeof first === 'string' && first) return first;
      }
    }
    if (typeof body.message === 'string' && body.message) return body.message;
    return `Server error (${failure.status}).`;
  }
  if (failure instanceof Error && failure.message) return failure.message;
  if (typeof failure === 'string' && failure) return failure;
  return 'Something went wrong.';
}

function trimAddress(address: string): string {
  return address.trim().replace(/\/+$/, '');
}

interface Outgoing {
  method: 'GET' | 'POST' | 'PUT' | 'DELETE';
  url: string;
  body: Body | null;
  headers: Record<string, string>;
  bytes: boolean;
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
        method: 'GET', url: this.withQuery(path, params), body: null, headers: {}, bytes: true,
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

/** JSON text as a value; empty or unreadable text gives null. */
function parseJson(text: string): unknown {
  try {
    return text ? (JSON.parse(text) as unknown) : null;
  } catch {
    return null;
  }
}

async function httpTransport(request: Outgoing): Promise<unknown> {
  const init: RequestInit = { method: request.method, headers: { ...request.headers } };
  if (request.method === 'POST' || request.method === 'PUT') {
    if (request.body instanceof FormData) {
      init.body = request.body;
    } else {
      (init.headers as Record<string, string>)['Content-Type'] = 'application/json';
      init.body = JSON.stringify(request.body ?? {});
    }
  }
  let response: Response;
  try {
    response = await fetch(request.url, init);
  } catch {
    throw new ApiResponseError(0, null, request.url);
  }
  if (request.bytes && response.ok) return new Uint8Array(await response.arrayBuffer());
  if (request.bytes) throw new ApiResponseError(response.status, new Uint8Array(await response.arrayBuffer()), request.url);
  const body = parseJson(await response.text());
  if (!response.ok) throw new ApiResponseError(response.status, body, request.url);
  return body;
}

async function toEnvelopeForm(form: FormData): Promise<EnvelopeForm> {
  const result: EnvelopeForm = { fields: [], files: [] };
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') {
      result.fields.push([name, value]);
    } else {
      const bytes = new Uint8Array(await value.arrayBuffer());
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
      result.files.push({ field: name, fileName: value.name, contentType: value.type, base64: btoa(binary) });
    }
  }
  return result;
}

/** Requests to "local://api" go to the in-process service, never to the network. */
async function localTransport(request: Outgoing): Promise<unknown> {
  const rest = request.url.slice(LOCAL_API.length);
  const cut = rest.indexOf('?');
  const path = cut < 0 ? rest : rest.slice(0, cut);
  const query = cut < 0 ? [] : [...new URLSearchParams(rest.slice(cut + 1)).entries()];
  const envelope: RequestEnvelope = {
    method: request.method,
    path: path || '/',
    query,
    body: request.body instanceof FormData ? null : request.body,
    form: request.body instanceof FormData ? await toEnvelopeForm(request.body) : null,
    authorization: request.headers.Authorization ?? null,
  };
  let answer;
  try {
    answer = await bridgeRequest(envelope);
  } catch (failure) {
    console.error('Local API error', failure);
    const message = failure instanceof Error && failure.message ? failure.message : 'Something went wrong on this device.';
    throw new ApiResponseError(500, { message }, request.url);
  }
  if (answer.status >= 400) throw new ApiResponseError(answer.status, answer.body, request.url);
  if (request.bytes) return new TextEncoder().encode(JSON.stringify(answer.body));
  return answer.body;
}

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
