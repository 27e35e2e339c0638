// Where the data lives: a library server at an address, or the demo data on this device.

import { LOCAL_API } from './build-settings';
import { api, type ApiClient } from './client';

/** True when requests go to the service inside the desktop window. */
export function usesDataOnDevice(client: ApiClient = api): boolean {
  return client.isLocal;
}

export function serverAddress(client: ApiClient = api): string {
  return client.baseUrl;
}

/** Uses a library server from now on and remembers it; an empty address goes back to the default. */
export function useServer(address: string, client: ApiClient = api): void {
  client.setBaseUrl(address);
}

export function useDataOnDevice(client: ApiClient = api): void {
  client.setBaseUrl(LOCAL_API);
}
