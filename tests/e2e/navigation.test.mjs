import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { COMPACT, launchBrowser, NARROW, openPage, signIn, startServer, STAFF, waitForPath, WIDE } from './harness.mjs';

let server;
let browser;
let patron;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  const answer = await (await fetch(`${server.origin}/api/demo-cards`)).json();
  patron = answer.data.find((card) => card.role === 'patron').library_number;
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function signedIn(viewport, who) {
  const page = await openPage(browser, server.origin, viewport, '/login');
  if (who === 'patron') await signIn(page, patron);
  else await signIn(page, STAFF[who].number, STAFF[who].password);
  await waitForPath(page, who === 'patron' ? '/home' : '/dashboard');
  return page;
}

const mainNav = (page) => page.getByRole('navigation', { name: 'Main' });
const navTitles = async (page) => (await mainNav(page).locator('a, button').allInnerTexts()).map((text) => text.trim());

describe('guards', () => {
  it('sends a signed-out user to the sign-in screen', async () => {
    const page = await openPage(browser, server.origin, WIDE, '/read/5');
    await waitForPath(page, '/login');
    await page.goto('/dashboard');
    await waitForPath(page, '/login');
    await page.context().close();
  });

  it('keeps each role to its screens', async () => {
    const cases = [
      ['patron', '/dashboard', '/home'],
      ['patron', '/login', '/home'],
      ['patron', '/nowhere', '/home'],
      ['librarian', '/admin', '/dashboard'],
      ['librarian', '/nowhere', '/dashboard'],
      ['admin', '/home', '/dashboard'],
      ['admin', '/admin', '/admin'],
    ];
    for (const [who, address, landing] of cases) {
      const page = await signedIn(WIDE, who);
      await page.goto(address);
      await waitForPath(page, landing);
      await page.context().close();
    }
  });
});

describe('wide layout', () => {
  it('gives the patron a rail with five destinations, the bell and the account foot', async () => {
    const page = await signedIn(WIDE, 'patron');
    assert.deepEqual(await navTitles(page), ['Home', 'eBooks', 'QR Desk', 'My Shelf', 'My Card']);
    await page.getByRole('link', { name: /^Notifications/ }).waitFor();
    assert.equal(await page.locator('.tabbar').count(), 0);
    assert.equal(await mainNav(page).getByRole('link', { name: 'Home' }).getAttribute('aria-current'), 'page');
    await page.getByText(patron, { exact: true }).waitFor();
    await page.context().close();
  });

  it('gives the administrator eight destinations and moves between them', async () => {
    const page = await signedIn(WIDE, 'admin');
    assert.deepEqual(await navTitles(page), ['Overview', 'Catalog', 'QR Desk', 'Loans', 'Reservations', 'Patrons', 'Reports', 'Admin']);
    await mainNav(page).getByRole('link', { name: 'Reports' }).click();
    await waitForPath(page, '/reports');
    await page.getByRole('heading', { name: 'Reports' }).waitFor();
    assert.equal(await mainNav(page).getByRole('link', { name: 'Reports' }).getAttribute('aria-current'), 'page');
    await page.goBack();
    await waitForPath(page, '/dashboard');
    await page.context().close();
  });

  it('hides the frame on the reader', async () => {
    const page = await signedIn(WIDE, 'patron');
    await page.goto('/read/5');
    await page.getByRole('heading', { name: 'Reader' }).waitFor();
    assert.equal(await mainNav(page).count(), 0);
    await page.context().close();
  });
});

describe('compact layout', () => {
  it('gives the patron five tabs and no "More"', async () => {
    const page = await signedIn(COMPACT, 'patron');
    assert.deepEqual(await navTitles(page), ['Home', 'eBooks', 'QR Desk', 'My Shelf', 'My Card']);
    await mainNav(page).getByRole('link', { name: 'eBooks' }).click();
    await waitForPath(page, '/catalog');
    await page.goto('/book/3');
    assert.equal(await mainNav(page).getByRole('link', { name: 'eBooks' }).getAttribute('aria-current'), 'page');
    await page.context().close();
  });

  it('gives the librarian four tabs and "More" with the rest', async () => {
    const page = await signedIn(COMPACT, 'librarian');
    assert.deepEqual(await navTitles(page), ['Overview', 'Catalog', 'QR Desk', 'Loans', 'More']);
    await mainNav(page).getByRole('button', { name: 'More' }).click();
    const sheet = page.getByRole('dialog', { name: 'More' });
    await sheet.waitFor();
    assert.deepEqual(
      (await sheet.getByRole('button').allInnerTexts()).map((text) => text.trim()),
      ['Reservations', 'Patrons', 'Reports', 'Cancel'],
    );
    await sheet.getByRole('button', { name: 'Patrons' }).click();
    await waitForPath(page, '/patrons');
    await page.goto('/patrons/7');
    const more = mainNav(page).getByRole('button', { name: 'Patrons' });
    await more.waitFor();
    assert.equal(await more.getAttribute('aria-current'), 'page');
    await page.context().close();
  });

  it('opens the account menu with the name, number and role, and signs out from it', async () => {
    const page = await signedIn(NARROW, 'librarian');
    const account = page.getByRole('button', { name: 'Account and sign out' });
    await account.click();
    const sheet = page.getByRole('dialog');
    await sheet.getByText(`${STAFF.librarian.number} · Librarian`).waitFor();
    await page.keyboard.press('Escape');
    await sheet.waitFor({ state: 'detached' });
    await account.click();
    await page.getByRole('dialog').getByRole('button', { name: 'Sign out' }).click();
    await waitForPath(page, '/login');
    await page.context().close();
  });
});
