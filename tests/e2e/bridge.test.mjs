// The page side of the desktop window's bridge, in a real browser: a stand-in channel object hands
// each request envelope to tomewright-server, the way the desktop host hands it to the service.

import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, startServer, waitForPath, WIDE } from './harness.mjs';

let server;
let browser;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function desktopPage() {
  const context = await browser.newContext({ viewport: WIDE, baseURL: server.origin });
  // The desktop program ships no config.json.
  await context.route('**/assets/config.json', (route) => route.fulfill({ status: 404, body: 'missing' }));
  await context.addInitScript((api) => {
    window.bridgeLog = { envelopes: [], resets: 0 };
    const listeners = [];
    const host = {
      request(id, envelopeJson) {
        const envelope = JSON.parse(envelopeJson);
        window.bridgeLog.envelopes.push(envelope);
        const query = new URLSearchParams(envelope.query).toString();
        const headers = { 'Accept': 'application/json', 'Content-Type': 'application/json' };
        if (envelope.authorization) headers.Authorization = envelope.authorization;
        fetch(api + envelope.path + (query ? `?${query}` : ''), {
          method: envelope.method,
          headers,
          body: envelope.method === 'GET' || envelope.method === 'DELETE' ? undefined : JSON.stringify(envelope.body ?? {}),
        })
          .then(async (response) => ({ status: response.status, body: await response.json() }))
          .then((answer) => setTimeout(() => listeners.forEach((listener) => listener(id, JSON.stringify(answer)))));
      },
      answered: { connect: (listener) => listeners.push(listener) },
      resetDemo(callback) {
        window.bridgeLog.resets++;
        setTimeout(() => callback?.(true), 10);
      },
      openLink() {},
    };
    window.tomewrightHost = Promise.resolve(host);
  }, `${server.origin}/api`);
  const page = await context.newPage();
  await page.goto('/');
  return page;
}

describe('desktop bridge', () => {
  it('talks to the in-process service by default and signs a patron in through it', async () => {
    const page = await desktopPage();
    await waitForPath(page, '/login');
    await page.getByText('Using the demo data on this device — no internet server needed.').waitFor();
    await page.getByText('Demo library cards').waitFor();
    const first = await page.getByLabel('Control Number').inputValue();
    await page.getByRole('button', { name: 'Start reading' }).click();
    await waitForPath(page, '/home');
    const log = await page.evaluate(() => window.bridgeLog);
    const login = log.envelopes.find((envelope) => envelope.path === '/login');
    assert.equal(login.method, 'POST');
    assert.equal(login.body.library_number, first);
    assert.equal(login.authorization, null);
    const signedIn = log.envelopes.find((envelope) => envelope.path === '/config');
    assert.match(signedIn.authorization, /^Bearer local\.\d+\./);
    await page.context().close();
  });

  it('resets the demo data after the confirmation and fills the first card again', async () => {
    const page = await desktopPage();
    await page.getByText('Demo library cards').waitFor();
    const first = await page.getByLabel('Control Number').inputValue();
    await page.getByLabel('Control Number').fill('VELM2026-99999');
    page.once('dialog', (dialog) => dialog.dismiss());
    await page.getByRole('button', { name: 'Reset demo data' }).click();
    assert.equal(await page.evaluate(() => window.bridgeLog.resets), 0);
    page.once('dialog', (dialog) => {
      assert.equal(dialog.message(), 'Reset the demo data on this device? Loans, bookmarks and changes made here will be lost.');
      void dialog.accept();
    });
    await page.getByRole('button', { name: 'Reset demo data' }).click();
    await page.waitForFunction(() => window.bridgeLog.resets === 1);
    await page.waitForFunction((want) => document.querySelector('app-root').shadowRoot.querySelector('login-page').number === want, first);
    await page.context().close();
  });

  it('chooses a library server and back to the demo data', async () => {
    const page = await desktopPage();
    await page.getByRole('button', { name: 'Use a library server' }).click();
    assert.equal(await page.getByRole('button', { name: 'Use demo data on this device' }).count(), 0);
    await page.getByLabel('Library server address').fill(`${server.origin}/api/`);
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('button', { name: `Server: ${server.origin}/api` }).waitFor();
    await page.reload();
    await page.getByRole('button', { name: `Server: ${server.origin}/api` }).click();
    await page.getByRole('button', { name: 'Use demo data on this device' }).click();
    await page.getByText('Using the demo data on this device — no internet server needed.').waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tomewright.apiUrl')), 'local://api');
    await page.context().close();
  });
});
