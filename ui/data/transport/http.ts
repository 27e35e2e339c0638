// Requests to a remote server over HTTP.

import { ApiResponseError } from '../errors';
import { parseJson, type Outgoing } from './outgoing';

export async function httpTransport(request: Outgoing): Promise<unknown> {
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
