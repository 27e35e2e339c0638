// Requests to "local://api" go to the in-process service of the desktop window, never to the network.

import { LOCAL_API } from '../build-settings';
import { ApiResponseError } from '../errors';
import { bridgeRequest, type EnvelopeForm, type RequestEnvelope } from './bridge';
import { sendUpload } from './bridge-uploads';
import type { Outgoing } from './outgoing';

async function toEnvelopeForm(form: FormData, url: string): Promise<EnvelopeForm> {
  const result: EnvelopeForm = { fields: [], files: [] };
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') {
      result.fields.push([name, value]);
    } else {
      const upload = await sendUpload(value, url);
      result.files.push({ field: name, fileName: value.name, contentType: value.type, upload });
    }
  }
  return result;
}

export async function localTransport(request: Outgoing): Promise<unknown> {
  const rest = request.url.slice(LOCAL_API.length);
  const cut = rest.indexOf('?');
  const path = cut < 0 ? rest : rest.slice(0, cut);
  const query = cut < 0 ? [] : [...new URLSearchParams(rest.slice(cut + 1)).entries()];
  let answer;
  try {
    const envelope: RequestEnvelope = {
      method: request.method,
      path: path || '/',
      query,
      body: request.body instanceof FormData ? null : request.body,
      form: request.body instanceof FormData ? await toEnvelopeForm(request.body, request.url) : null,
      authorization: request.headers.Authorization ?? null,
    };
    answer = await bridgeRequest(envelope);
  } catch (failure) {
    // The window's own refusals (an upload over its limit) stand as they are.
    if (failure instanceof ApiResponseError) throw failure;
    console.error('Local API error', failure);
    const message = failure instanceof Error && failure.message ? failure.message : 'Something went wrong on this device.';
    throw new ApiResponseError(500, { message }, request.url);
  }
  if (answer.status >= 400) throw new ApiResponseError(answer.status, answer.body, request.url);
  if (request.bytes) return new TextEncoder().encode(JSON.stringify(answer.body));
  return answer.body;
}
