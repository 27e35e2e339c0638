// What the request client hands a transport: one request, already addressed and signed.

export type Body = Record<string, unknown> | FormData;

export interface Outgoing {
  method: 'GET' | 'POST' | 'PUT' | 'DELETE';
  url: string;
  body: Body | null;
  headers: Record<string, string>;
  /** The answer is wanted as bytes (exports), not as JSON. */
  bytes: boolean;
}

/** JSON text as a value; empty or unreadable text gives null. */
export function parseJson(text: string): unknown {
  try {
    return text ? (JSON.parse(text) as unknown) : null;
  } catch {
    return null;
  }
}
