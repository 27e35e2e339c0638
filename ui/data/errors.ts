// Failed requests and the one sentence a person is shown for them.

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
