// The page side of the desktop window's bridge. The window injects `window.tomewrightHost`, a promise
// of its channel object, before the page's scripts run; in a plain browser it is absent.

export interface RequestEnvelope {
  method: string;
  path: string;
  query: [string, string][];
  body: unknown;
  form: EnvelopeForm | null;
  authorization: string | null;
}

export interface EnvelopeForm {
  fields: [string, string][];
  /** Each file names an upload sent ahead through the bridge (see bridge-uploads.ts). */
  files: { field: string; fileName: string; contentType: string; upload: string }[];
}

export interface BridgeAnswer {
  status: number;
  body: unknown;
}

interface Signal<Args extends unknown[]> {
  connect(callback: (...args: Args) => void): void;
}

export interface HostObject {
  request(id: number, envelopeJson: string): void;
  /** Answers (as JSON text, shaped like a request's answer) with the new upload's id. */
  openUpload(size: number, callback: (answerJson: string) => void): void;
  dropUpload(id: string): void;
  uploadArrived: Signal<[string, boolean]>;
  answered: Signal<[number, string]>;
  resetDemo(callback?: (result?: unknown) => void): unknown;
  openLink(url: string): void;
}

declare global {
  interface Window {
    tomewrightHost?: Promise<HostObject>;
  }
}

/** True when the page runs inside the program's own desktop window. */
export function inDesktopWindow(): boolean {
  return typeof window !== 'undefined' && window.tomewrightHost !== undefined;
}

let connected: Promise<HostObject> | null = null;
let connectedFrom: Promise<HostObject> | undefined;
let nextId = 1;
const pending = new Map<number, (answerJson: string) => void>();

/** The channel object, connected once to the answer signal (again only if the host offers a new one). */
export function host(): Promise<HostObject> {
  const offered = typeof window === 'undefined' ? undefined : window.tomewrightHost;
  if (!offered) return Promise.reject(new Error('This device has no built-in library service. Choose a library server.'));
  if (!connected || offered !== connectedFrom) {
    connectedFrom = offered;
    connected = offered.then((object) => {
      object.answered.connect((id, answerJson) => {
        const settle = pending.get(id);
        pending.delete(id);
        settle?.(answerJson);
      });
      return object;
    });
  }
  return connected;
}

/** Hands one request to the in-process service and waits for its answer. */
export async function bridgeRequest(envelope: RequestEnvelope): Promise<BridgeAnswer> {
  const object = await host();
  const id = nextId++;
  const answerJson = await new Promise<string>((resolve) => {
    pending.set(id, resolve);
    object.request(id, JSON.stringify(envelope));
  });
  return JSON.parse(answerJson) as BridgeAnswer;
}

/** Drops the local store and service; the next request seeds afresh from the demo database. */
export async function resetLocalService(): Promise<void> {
  const object = await host();
  await new Promise<void>((resolve) => {
    // The channel answers through the callback; some versions also return a promise.
    const returned = object.resetDemo(() => resolve());
    if (returned && typeof (returned as Promise<unknown>).then === 'function') {
      (returned as Promise<unknown>).then(
        () => resolve(),
        () => resolve(),
      );
    }
  });
}

/** Opens an outside address with the system's default handler where the host offers it. */
export function openExternal(url: string): void {
  if (inDesktopWindow()) {
    host().then(
      (object) => object.openLink(url),
      () => undefined,
    );
  } else {
    window.open(url, '_blank', 'noopener');
  }
}
