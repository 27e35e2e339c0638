// The user interface's persistent key-value storage. Every failure (storage switched off, quota,
// private mode) is treated as "nothing stored" so that it never stops a screen.

export const KEYS = {
  token: 'tomewright.token',
  user: 'tomewright.user',
  apiUrl: 'tomewright.apiUrl',
  lastNumber: 'tomewright.lastNumber',
  seenVersion: 'tomewright.seenVersion',
  pushToken: 'tomewright.pushToken',
  card: 'tomewright.card',
} as const;

export function readKey(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeKey(key: string, value: string): void {
  try {
    globalThis.localStorage?.setItem(key, value);
  } catch {
    // Not kept; the value still holds for this run.
  }
}

export function removeKey(key: string): void {
  try {
    globalThis.localStorage?.removeItem(key);
  } catch {
    // Nothing to do.
  }
}
