import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openPage, signIn, startServer, STAFF, waitForPath, WIDE } from './harness.mjs';

let server;
let browser;
let patrons;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  const answer = await (await fetch(`${server.origin}/api/demo-cards`)).json();
  patrons = answer.data.filter((card) => card.role === 'patron');
  assert.ok(patrons.length > 0, 'the demo database lists patron cards');
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

describe('launch screen', () => {
  it('shows while the interface loads, then leaves and activates the frame', async () => {
    const context = await browser.newContext({ viewport: WIDE, baseURL: server.origin });
    const page = await context.newPage();
    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/assets/index-*.js', async (route) => {
      await held;
      await route.continue();
    });
    await page.goto('/', { waitUntil: 'commit' });
    await page.getByText('Opening your library…').waitFor();
    assert.equal(await page.getByRole('img', { name: 'Tomewright Municipal Public Library' }).isVisible(), true);
    assert.equal(await page.locator('app-root').getAttribute('inert'), '');
    release();
    await page.locator('#launch').waitFor({ state: 'detached' });
    assert.equal(await page.locator('app-root').getAttribute('inert'), null);
    assert.equal(await page.locator('app-root').getAttribute('aria-hidden'), null);
    assert.equal(await page.title(), 'Tomewright');
    await context.close();
  });
});

describe('sign-in screen', () => {
  it('offers the demo cards of the server and fills the first number', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/');
    await waitForPath(page, '/login');
    await page.getByText('Demo library cards').waitFor();
    assert.equal(await page.getByLabel('Control Number').inputValue(), patrons[0].library_number);
    assert.equal(await page.getByRole('button', { name: new RegExp(STAFF.librarian.number) }).count(), 1);
    await page.getByRole('button', { name: `Server: ${server.origin}/api` }).waitFor();
    await page.context().close();
  });

  it('signs a patron in from a demo card, keeps the session across a restart, and signs out', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/login');
    const card = patrons[1] ?? patrons[0];
    await page.getByRole('button', { name: new RegExp(card.library_number) }).click();
    await waitForPath(page, '/home');
    await page.getByRole('heading', { name: 'Home' }).waitFor();
    await page.reload();
    await waitForPath(page, '/home');
    await page.getByRole('heading', { name: 'Home' }).waitFor();
    await page.getByRole('button', { name: 'Sign out' }).click();
    await waitForPath(page, '/login');
    await page.getByRole('heading', { name: 'Welcome to the library' }).waitFor();
    await page.context().close();
  });

  it('takes a typed number in lower case and remembers it', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/login');
    const number = patrons[0].library_number;
    await signIn(page, `  ${number.toLowerCase()} `);
    await waitForPath(page, '/home');
    assert.equal(await page.evaluate(() => localStorage.getItem('tomewright.lastNumber')), number);
    await page.context().close();
  });

  it('refuses a malformed number before any request is sent', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/login');
    let loginRequests = 0;
    page.on('request', (request) => {
      if (request.url().endsWith('/api/login')) loginRequests++;
    });
    await signIn(page, 'ABC');
    await page.getByRole('alert').filter({ hasText: 'Control Number should look like VELM2026-00001' }).waitFor();
    assert.equal(loginRequests, 0);
    await page.context().close();
  });

  it('shows the service refusal for an unknown number', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/login');
    await signIn(page, 'VELM2099-99999');
    await page.getByRole('alert').filter({ hasText: 'Control Number not found. Ask the librarian to register your card.' }).waitFor();
    assert.equal(await page.getByLabel('Control Number').inputValue(), 'VELM2099-99999');
    await page.context().close();
  });

  it('asks staff for the password, refuses a wrong one, and lands on the dashboard', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/login');
    await page.getByRole('button', { name: new RegExp(STAFF.librarian.number) }).click();
    const password = page.getByLabel('Librarian password');
    await password.waitFor();
    assert.equal(await page.getByRole('button', { name: 'Sign in', exact: true }).count(), 1);
    // Editing the number hides the password step again.
    await page.getByLabel('Control Number').fill(STAFF.librarian.number + 'X');
    await password.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Start reading' }).waitFor();
    // A staff number typed by hand asks for the password without an error.
    await page.getByLabel('Control Number').fill(STAFF.librarian.number);
    await page.getByRole('button', { name: 'Start reading' }).click();
    await password.waitFor();
    assert.equal(await page.getByRole('alert').count(), 0);
    await password.fill('not-the-password');
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByRole('alert').filter({ hasText: 'Incorrect password.' }).waitFor();
    await password.fill(STAFF.librarian.password);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await waitForPath(page, '/dashboard');
    await page.getByRole('heading', { name: 'Overview' }).waitFor();
    await page.context().close();
  });

  it('switches to a server that does not answer and shows why sign-in fails', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/login');
    await page.getByRole('button', { name: /^Server: / }).click();
    await page.getByLabel('Library server address').fill('http://127.0.0.1:9/api/');
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('button', { name: 'Server: http://127.0.0.1:9/api' }).waitFor();
    assert.equal(await page.evaluate(() => localStorage.getItem('tomewright.apiUrl')), 'http://127.0.0.1:9/api');
    await signIn(page, 'VELM2026-00003');
    await page.getByRole('alert').filter({ hasText: 'Cannot reach the library server.' }).waitFor();
    // Back to this server: the override is saved address, so it survives a reload.
    await page.getByRole('button', { name: /^Server: / }).click();
    await page.getByLabel('Library server address').fill(`${server.origin}/api`);
    await page.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Demo library cards').waitFor();
    await page.context().close();
  });
});
