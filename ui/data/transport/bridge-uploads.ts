// Files reach the desktop window ahead of the request that carries them. The web channel carries
// only text, and a large file as Base64 in its messages takes seconds; so the page downloads the
// file's blob under an upload id the window hands out, the window takes the bytes from the engine
// directly, and the request then names the file by that id.

import { ApiResponseError } from '../errors';
import { host, type BridgeAnswer, type HostObject } from './bridge';

/** How long the window may take to receive a file before the upload counts as failed. */
export const ARRIVAL_LIMIT_MS = 120_000;
export const NOT_RECEIVED_TEXT = 'The file could not be read. Choose it again.';

const arrivals = new Map<string, (ok: boolean) => void>();
const listening = new WeakSet<HostObject>();

function arrival(object: HostObject, id: string): Promise<boolean> {
  if (!listening.has(object)) {
    listening.add(object);
    object.uploadArrived.connect((arrivedId, ok) => {
      const settle = arrivals.get(arrivedId);
      arrivals.delete(arrivedId);
      settle?.(ok);
    });
  }
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      arrivals.delete(id);
      resolve(false);
    }, ARRIVAL_LIMIT_MS);
    arrivals.set(id, (ok) => {
      clearTimeout(timer);
      resolve(ok);
    });
  });
}

/**
 * Hands one file to the window and returns the id its request names it by. A file over the
 * window's limit fails with the window's answer (413); `url` is the request's, for that failure.
 */
export async function sendUpload(file: Blob, url: string): Promise<string> {
  const object = await host();
  const opened = JSON.parse(await new Promise<string>((resolve) => object.openUpload(file.size, resolve))) as BridgeAnswer;
  if (opened.status >= 400) throw new ApiResponseError(opened.status, opened.body, url);
  const id = (opened.body as { id: string }).id;
  const address = URL.createObjectURL(file);
  try {
    const arrived = arrival(object, id);
    const link = document.createElement('a');
    link.href = address;
    link.download = id;
    link.click();
    if (!(await arrived)) throw new Error(NOT_RECEIVED_TEXT);
  } catch (failure) {
    object.dropUpload(id);
    throw failure;
  } finally {
    URL.revokeObjectURL(address);
  }
  return id;
}
