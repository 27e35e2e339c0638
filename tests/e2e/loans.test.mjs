import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  apiToken,
  callApi,
  focusedName,
  launchBrowser,
  NARROW,
  openPage,
  seriousViolations,
  signIn,
  startServer,
  STAFF,
  tabTo,
  waitForPath,
  WIDE,
} from './harness.mjs';

// The demo library at the fixed clock (Nov 5, 2026) has 11 open loans (3 past due) and 4 returned
// ones. The set-up lends 200 more so that the open loans fill more than one page of 200.
const EXTRA_BOOKS = [2, 3, 7, 11, 12, 14, 15, 18, 21, 26];
const EXTRA_PATRONS = 20;

let server;
let browser;
let staffToken;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  staffToken = await apiToken(server.origin, STAFF.librarian.number, STAFF.librarian.password);
  const call = (method, path, body) => callApi(server.origin, method, path, staffToken, body);
  const shelves = [];
  for (const id of EXTRA_BOOKS) {
    const book = await call('POST', `/books/${id}/copies`, { count: EXTRA_PATRONS });
    shelves.push(book.data.copies.filter((copy) => !copy.on_loan && !copy.withdrawn).map((copy) => copy.code));
  }
  for (let i = 0; i < EXTRA_PATRONS; i++) {
    const patron = (await call('POST', '/patrons', { name: `Paging Reader ${i + 1}`, category: 'Student' })).data;
    for (const shelf of shelves) await call('POST', '/desk/borrow', { code: shelf[i], patron: patron.library_number });
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function staffPage(address, viewport = WIDE) {
  const page = await openPage(browser, server.origin, viewport, '/login');
  await signIn(page, STAFF.librarian.number, STAFF.librarian.password);
  await waitForPath(page, '/dashboard');
  // Loan states count days from the browser's today; make it the server's.
  await page.clock.setFixedTime(new Date(2026, 10, 5, 10, 0, 0));
  await page.goto(address);
  await page.locator('#launch').waitFor({ state: 'detached' });
  return page;
}

const rows = (page) => page.locator('tbody tr');
const pressed = (page) => page.locator('.filters button[aria-pressed="true"]');

/** Waits until the table shows `count` rows and no request is under way. */
async function rowCount(page, count) {
  await page.locator('table[aria-busy="false"]').waitFor();
  await page.waitForFunction(
    (want) => {
      const screen = document.querySelector('app-root')?.shadowRoot?.querySelector('main > *');
      const table = screen?.shadowRoot?.querySelector('table');
      return table?.getAttribute('aria-busy') === 'false' && table.querySelectorAll('tbody tr').length === want;
    },
    count,
    { timeout: 10_000 },
  );
}

describe('loans screen', () => {
  it('opens on the filter of the address and switches filters without writing them back', async () => {
    const page = await staffPage('/loans?status=overdue');
    await page.getByRole('heading', { name: 'Borrowed books' }).waitFor();
    assert.equal((await pressed(page).innerText()).trim(), 'Past due');
    await rowCount(page, 3);
    assert.deepEqual(await page.locator('tbody .pill').allInnerTexts(), ['Past due (5 days)', 'Past due (2 days)', 'Past due (1 day)']);
    const first = await rows(page).first().innerText();
    assert.match(first, /Noli Me Tangere \(Touch Me Not\)\s+L-00005 · TW-000001/);
    assert.match(first, /Andrea Mae Bautista\s+VELM2023-00015/);
    assert.match(first, /Oct 31, 2026/);

    await page.getByRole('button', { name: 'Returned', exact: true }).click();
    await rowCount(page, 4);
    assert.match(await page.locator('tbody .pill').first().innerText(), /^Returned /);
    assert.equal(new URL(page.url()).search, '?status=overdue');

    // The search waits for the typing to stop, and a scanned copy code finds its loan.
    await page.getByRole('button', { name: 'All', exact: true }).click();
    await page.getByRole('searchbox', { name: 'Search loans' }).pressSequentially('tw-000001', { delay: 40 });
    await rowCount(page, 1);
    assert.match(await rows(page).first().innerText(), /Noli Me Tangere \(Touch Me Not\)\s+L-00005/);
    await page.getByRole('searchbox', { name: 'Search loans' }).fill('nobody borrowed this');
    await page.getByText('No loans here.').waitFor();

    await rows(page).first().waitFor();
    await page.getByRole('searchbox', { name: 'Search loans' }).fill('Andrea');
    await rowCount(page, 2);
    await page.getByRole('link', { name: 'Andrea Mae Bautista' }).first().click();
    await page.waitForFunction(() => /^\/patrons\/\d+$/.test(window.location.pathname));
    await page.context().close();
  });

  it('pages through more open loans than one page holds', async () => {
    const page = await staffPage('/loans');
    assert.equal((await pressed(page).innerText()).trim(), 'On loan');
    await rowCount(page, 200);
    await page.getByText('Showing 200 of 211. Search to narrow the list.').waitFor();
    await page.getByText('Page 1 of 2').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Previous page' }).isDisabled(), true);
    await page.getByRole('button', { name: 'Next page' }).click();
    await rowCount(page, 11);
    await page.getByText('Page 2 of 2').waitFor();
    await page.getByText('Showing 11 of 211. Search to narrow the list.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Next page' }).isDisabled(), true);
    // A new filter starts again at its first page.
    await page.getByRole('button', { name: 'Past due' }).click();
    await rowCount(page, 3);
    assert.equal(await page.getByText(/^Page \d of \d$/).count(), 0);
    await page.context().close();
  });

  it('shows loading, then the failure with a way to try again', async () => {
    const context = await browser.newContext({ viewport: WIDE, baseURL: server.origin });
    const page = await context.newPage();
    await page.goto('/login');
    await signIn(page, STAFF.librarian.number, STAFF.librarian.password);
    await waitForPath(page, '/dashboard');
    let release;
    const held = new Promise((done) => (release = done));
    await page.route('**/api/loans?*', async (route) => {
      await held;
      await route.fulfill({ status: 500, contentType: 'application/json', body: '{"message":"Server error."}' });
    });
    await page.goto('/loans');
    await page.getByRole('progressbar', { name: 'Loading loans' }).waitFor();
    release();
    await page.getByText('The loans could not be loaded.').waitFor();
    await page.getByRole('alert').filter({ hasText: 'Server error.' }).waitFor();
    await page.unroute('**/api/loans?*');
    await page.getByRole('button', { name: 'Try again' }).click();
    await rowCount(page, 200);
    await context.close();
  });

  it('passes axe and filters by keyboard alone, wide and narrow', async () => {
    for (const viewport of [WIDE, NARROW]) {
      const page = await staffPage('/loans', viewport);
      await rowCount(page, 200);
      assert.deepEqual(await seriousViolations(page), []);
      await tabTo(page, /^Past due$/);
      await page.keyboard.press('Enter');
      await rowCount(page, 3);
      assert.equal((await pressed(page).innerText()).trim(), 'Past due');
      await page.context().close();
    }
  });
});

describe('reservations screen', () => {
  before(async () => {
    // Kapitan Sino has one copy on the shelf: Maria's reservation takes it, Jose waits.
    await callApi(server.origin, 'POST', '/books/6/reserve', await apiToken(server.origin, 'VELM2025-00001'));
    await callApi(server.origin, 'POST', '/books/6/reserve', await apiToken(server.origin, 'VELM2024-00007'));
  });

  it('lists open reservations, cancels one after confirming by keyboard, and hands the copy to the next in line', async () => {
    const page = await staffPage('/reservations');
    await page.getByRole('heading', { name: 'Reservations' }).waitFor();
    assert.equal((await pressed(page).innerText()).trim(), 'Open');
    await rowCount(page, 2);
    assert.deepEqual(await page.locator('tbody .pill').allInnerTexts(), ['Ready · until Nov 8', 'Waiting · #1']);
    const first = await rows(page).first().innerText();
    assert.match(first, /Kapitan Sino\s+PL6058\.9\.O54 K3 2009/);
    assert.match(first, /Maria Isabel Santos\s+VELM2025-00001/);
    assert.match(first, /Nov 5, 2026/);
    assert.deepEqual(await seriousViolations(page), []);

    await tabTo(page, /^Cancel the reservation of Kapitan Sino for Maria Isabel Santos$/);
    await page.keyboard.press('Enter');
    const dialog = page.getByRole('dialog', { name: 'Cancel this reservation?' });
    await dialog.getByText('Maria Isabel Santos — Kapitan Sino').waitFor();
    assert.deepEqual(
      (await dialog.getByRole('button').allInnerTexts()).map((text) => text.trim()),
      ['Cancel', 'Cancel reservation'],
    );
    assert.equal(await focusedName(page), 'Cancel reservation');
    await page.keyboard.press('Enter');
    await page.getByRole('status').filter({ hasText: 'Reservation cancelled' }).waitFor();
    await page.getByText('Jose Miguel Reyes').waitFor();
    await rowCount(page, 1);
    assert.deepEqual(await page.locator('tbody .pill').allInnerTexts(), ['Ready · until Nov 8']);

    await page.getByRole('button', { name: 'Cancelled', exact: true }).click();
    await rowCount(page, 1);
    assert.match(await rows(page).first().innerText(), /Maria Isabel Santos[\s\S]*Cancelled/);
    assert.equal(await rows(page).first().getByRole('button').count(), 0);

    await page.getByRole('button', { name: 'Expired', exact: true }).click();
    await page.getByText('No reservations here.').waitFor();
    await page.context().close();
  });

  it('keeps the reservation when the confirmation is turned down', async () => {
    const page = await staffPage('/reservations');
    await rowCount(page, 1);
    await page.getByRole('button', { name: /^Cancel the reservation of Kapitan Sino/ }).click();
    await page.getByRole('dialog', { name: 'Cancel this reservation?' }).getByRole('button', { name: 'Cancel', exact: true }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await page.getByRole('searchbox', { name: 'Search reservations' }).fill('Jose');
    await rowCount(page, 1);
    assert.deepEqual(await page.locator('tbody .pill').allInnerTexts(), ['Ready · until Nov 8']);
    await page.context().close();
  });
});
