import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  apiToken,
  callApi,
  COMPACT,
  focusedName,
  launchBrowser,
  openPage,
  seriousViolations,
  signIn,
  startServer,
  STAFF,
  tabTo,
  waitForPath,
  WIDE,
} from './harness.mjs';

// The demo library at the fixed clock (Nov 5, 2026): TW-000014 (Kapitan Sino, book 6, two copies)
// is 2 days overdue, TW-000018 (Dogeaters) 1 day; a loan made today is due Nov 12.
const MARIA = 'VELM2025-00001';
const JOSE = 'VELM2024-00007';
const LOURDES = 'VELM2022-00004';
const RICARDO = 'VELM2021-00009'; // ₱120.00 unpaid, above the borrowing ceiling

let server;
let browser;
let staffToken;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  staffToken = await apiToken(server.origin, STAFF.librarian.number, STAFF.librarian.password);
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

async function deskFor(who, viewport = WIDE, address = '/desk') {
  const page = await openPage(browser, server.origin, viewport, '/login');
  if (STAFF[who]) await signIn(page, STAFF[who].number, STAFF[who].password);
  else await signIn(page, who);
  await waitForPath(page, STAFF[who] ? '/dashboard' : '/home');
  await page.goto(address);
  // The interface starts again after goto. Playwright sends each key only after the page took the
  // last one, so keys typed while the camera decoder compiles arrive too far apart to read as a
  // reader's burst: wait until the viewfinder has settled (this browser has no camera).
  await page.locator('#launch').waitFor({ state: 'detached' });
  await panel(page)
    .getByText(/^Waiting for/)
    .waitFor();
  await page.locator('desk-page app-scanner .hint[role="alert"]').waitFor();
  return page;
}

/** A USB reader: the code typed at machine speed, then Enter, wherever the focus is. */
async function reader(page, text) {
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

async function cardCode(number) {
  const found = await callApi(server.origin, 'GET', `/patrons?q=${number}`, staffToken);
  return (await callApi(server.origin, 'GET', `/patrons/${found.data[0].id}`, staffToken)).card.qr;
}

/** A copy of the book that is on the shelf. */
async function shelfCopy(bookId) {
  const book = await callApi(server.origin, 'GET', `/books/${bookId}`, staffToken);
  const copy = book.data.copies.find((candidate) => !candidate.on_loan && !candidate.withdrawn);
  assert.ok(copy, `book ${bookId} has a copy on the shelf`);
  return copy.code;
}

const steps = async (page) => (await page.locator('desk-page ol.steps li').allInnerTexts()).map((text) => text.trim());
const panel = (page) => page.locator('desk-page section.panel');
const codeField = (page) => page.locator('desk-page input[name="code"]');

describe('librarian at the desk', () => {
  it('lends by reader without touching the field: card, copy, confirm, receipt, and the next copy to the same patron', async () => {
    const page = await deskFor('librarian');
    await page.getByRole('heading', { name: 'Borrow a book' }).waitFor();
    assert.deepEqual(await steps(page), ['1. Scan library card', '2. Scan book QR', '3. Confirm']);
    await page.getByText('Waiting for library card').waitFor();
    assert.equal(await codeField(page).getAttribute('placeholder'), 'or type the Control Number');
    assert.notEqual(await focusedName(page), 'code', 'the field is not focused before the first scan');

    await reader(page, await cardCode(MARIA));
    await panel(page).getByText('Maria Isabel Santos').waitFor();
    await panel(page).getByText('Card read').waitFor();
    await panel(page).getByText('Has 2 books out now.').waitFor();
    assert.equal(await codeField(page).getAttribute('placeholder'), 'or type the code, e.g. TW-000001');

    // Charlotte's Web, read in lower case: the desk sends it upper-cased.
    const copy = await shelfCopy(9);
    await reader(page, copy.toLowerCase());
    await panel(page).getByText('Confirm borrow', { exact: true }).first().waitFor();
    await panel(page).getByText(`E. B. White; illustrated by Garth Williams · ${copy}`).waitFor();
    assert.match(await panel(page).locator('.lines').innerText(), /Borrower\s+Maria Isabel Santos · VELM2025-00001/);
    assert.match(await panel(page).locator('.lines .total').innerText(), /Return by\s+Nov 12, 2026/);
    assert.equal(await codeField(page).isDisabled(), true);

    // The confirm button has the focus, so Enter lends.
    assert.equal(await focusedName(page), 'Confirm borrow');
    await page.keyboard.press('Enter');
    await page.getByText('Borrowed · return by Nov 12, 2026').waitFor();
    await panel(page)
      .getByText(/^Borrowed · L-\d{5}$/)
      .waitFor();
    assert.deepEqual(
      (await panel(page).getByRole('button').allInnerTexts()).map((text) => text.trim()),
      ['Borrow another', 'View loans', 'Next patron', 'Print receipt'],
    );

    await panel(page).getByRole('button', { name: 'Borrow another' }).click();
    await panel(page).getByText('Has 3 books out now.').waitFor();
    assert.equal(await steps(page).then((list) => list.length), 3);
    assert.equal(await page.locator('desk-page li[aria-current="step"]').innerText(), '2. Scan book QR');
    assert.equal(await focusedName(page), 'code', 'focus is back in the code field');

    // A refusal keeps the desk where it was and the code in the field.
    await reader(page, 'TW-000014');
    const refusal = page.locator('desk-page .error');
    await refusal.waitFor();
    assert.equal(await refusal.innerText(), 'This copy of Kapitan Sino is still checked out. Return it first.');
    assert.equal(await codeField(page).inputValue(), 'TW-000014');
    await panel(page).getByText('Waiting for book QR').waitFor();

    // Escape drops a check that was not confirmed.
    await codeField(page).fill('');
    await reader(page, await shelfCopy(5));
    await panel(page).getByRole('button', { name: 'Confirm borrow' }).waitFor();
    await page.keyboard.press('Escape');
    await panel(page).getByText('Waiting for book QR').waitFor();

    await panel(page).getByRole('button', { name: 'Scan a different card' }).click();
    await panel(page).getByText('Waiting for library card').waitFor();
    assert.equal(await page.locator('desk-page li[aria-current="step"]').innerText(), '1. Scan library card');
    await page.context().close();
  });

  it('turns a librarian card and a malformed copy code away with the service sentence', async () => {
    const page = await deskFor('librarian');
    const cases = [
      [STAFF.admin.number, "Librarian accounts can't borrow books. Scan a patron's library card."],
      [RICARDO, 'Ricardo Villareal has ₱120.00 in unpaid fines. Please settle them at the desk before borrowing.'],
    ];
    for (const [code, message] of cases) {
      await codeField(page).fill('');
      await page.locator('desk-page h1').click();
      await reader(page, code);
      await page.locator('desk-page .error').getByText(message).waitFor();
    }
    await codeField(page).fill('');
    await reader(page, MARIA);
    await panel(page).getByText('Card read').waitFor();
    await reader(page, MARIA);
    await page.locator('desk-page .error').getByText(`“${MARIA}” is not a book QR code. Codes look like TW-000123.`).waitFor();
    await page.context().close();
  });

  it('takes a late copy back with its fine and the hold instruction, then one without a hold, and prints the receipt alone', async () => {
    // Kapitan Sino's shelf copy goes to Maria (ready at once); Jose waits for the overdue one.
    await callApi(server.origin, 'POST', '/books/6/reserve', await apiToken(server.origin, MARIA));
    await callApi(server.origin, 'POST', '/books/6/reserve', await apiToken(server.origin, JOSE));

    const page = await deskFor('librarian', WIDE, '/desk?mode=return');
    await page.getByRole('heading', { name: 'Return a book' }).waitFor();
    assert.deepEqual(await steps(page), ['1. Scan book QR', '2. Done']);

    await reader(page, 'TW-000014');
    await page.getByText('Kapitan Sino returned').waitFor();
    const receipt = panel(page);
    await receipt.getByText(/^Returned · L-00007$/).waitFor();
    assert.match(await receipt.locator('.lines .total').innerText(), /Returned\s+Nov 5, 2026 · 2 days late/);
    assert.match(await receipt.locator('.lines .fine').innerText(), /Overdue fine \(2 days\)\s+₱10\.00/);
    await receipt.getByText("Collect it now or later from the patron's page. Unpaid fines for this patron: ₱10.00.").waitFor();
    const hold = receipt.locator('.hold');
    assert.match(await hold.innerText(), /Put this copy on the hold shelf/);
    assert.match(await hold.innerText(), /Reserved by Jose Miguel Reyes \(VELM2024-00007\) · pickup until Nov 8, 2026/);

    // The printed page carries the receipt alone.
    await page.evaluate(() => {
      window.printed = 0;
      window.print = () => window.printed++;
    });
    await receipt.getByRole('button', { name: 'Print receipt' }).click();
    assert.equal(await page.evaluate(() => window.printed), 1);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.getByRole('navigation', { name: 'Main' }).isVisible(), false);
    assert.equal(await page.locator('desk-page app-scanner').isVisible(), false);
    assert.equal(await page.getByRole('heading', { name: 'Return a book' }).isVisible(), false);
    assert.equal(await receipt.getByText('Put this copy on the hold shelf').isVisible(), true);
    await page.emulateMedia({ media: 'screen' });

    // A reader's scan on a receipt starts the next return at once.
    await reader(page, 'TW-000018');
    await receipt.getByText(/^Returned · L-00008$/).waitFor();
    assert.match(await receipt.locator('.lines .total').innerText(), /Nov 5, 2026 · 1 day late/);
    assert.match(await receipt.locator('.lines .fine').innerText(), /Overdue fine \(1 day\)\s+₱5\.00/);
    await receipt.getByText('Please place the book on the return cart. Filipiniana Section now shows 2 of 2 available.').waitFor();
    assert.equal(await receipt.locator('.hold').count(), 0);
    await page.context().close();
  });
});

describe('patron self-service', () => {
  it('borrows without a card step and returns on time, on the compact layout', async () => {
    const page = await deskFor(LOURDES, COMPACT);
    await page.getByRole('heading', { name: 'Borrow a book' }).waitFor();
    assert.deepEqual(await steps(page), ['1. Scan book QR', '2. Confirm']);
    await panel(page).getByText('Signed in').waitFor();
    await panel(page).getByText('Lourdes Magbanua').waitFor();
    const lead = await page.locator('desk-page .lead').innerText();
    assert.equal(
      lead,
      'Physical books are borrowed here only. The tablet camera reads the QR label inside the book. Loan period is 7 days.',
    );

    const copy = await shelfCopy(10);
    await reader(page, copy);
    await panel(page).getByRole('button', { name: 'Confirm borrow' }).click();
    await page.getByText('Borrowed · return by Nov 12, 2026').waitFor();
    assert.deepEqual(
      (await panel(page).getByRole('button').allInnerTexts()).map((text) => text.trim()),
      ['Borrow another', 'My Shelf', 'Print receipt'],
    );

    await page.locator('desk-page .switch').getByRole('button', { name: 'Return' }).click();
    await page.getByRole('heading', { name: 'Return a book' }).waitFor();
    await codeField(page).fill(copy);
    await page.locator('desk-page').getByRole('button', { name: 'Enter' }).click();
    await panel(page)
      .getByText(/Nov 5, 2026 · on time/)
      .waitFor();
    assert.equal(await panel(page).locator('.fine').count(), 0);
    await page.context().close();
  });

  it('refuses a patron over the fine ceiling in their own name', async () => {
    const page = await deskFor(RICARDO);
    const copy = await shelfCopy(12);
    await reader(page, copy);

    await page
      .locator('desk-page .error')
      // ₱120.00, or ₱125.00 once the librarian has taken his late Dogeaters back.
      .getByText(/^Ricardo Villareal has ₱12[05]\.00 in unpaid fines\. Please settle them at the desk before borrowing\.$/)
      .waitFor();
    await page.context().close();
  });
});

describe('desk accessibility', () => {
  it('has no serious axe violations at the card step, the check and the receipt, and works by keyboard alone', async () => {
    const page = await deskFor('librarian');
    await page.getByText('Waiting for library card').waitFor();
    assert.deepEqual(await seriousViolations(page), []);

    await tabTo(page, /^code$/);
    await page.keyboard.type(JOSE);
    await page.keyboard.press('Enter');
    await panel(page).getByText('Card read').waitFor();
    await page.keyboard.type(await shelfCopy(13));
    await page.keyboard.press('Enter');
    await panel(page).getByRole('button', { name: 'Confirm borrow' }).waitFor();
    assert.deepEqual(await seriousViolations(page), []);
    await page.keyboard.press('Enter');
    await panel(page).getByRole('button', { name: 'Borrow another' }).waitFor();
    assert.deepEqual(await seriousViolations(page), []);
    assert.equal(await focusedName(page), 'Borrow another');
    await page.context().close();
  });
});

describe('measurement', () => {
  it('prints the time from a read copy code to the check panel', async () => {
    const page = await deskFor(JOSE);
    const copies = [await shelfCopy(14), await shelfCopy(15), await shelfCopy(18)];
    const times = [];
    for (const copy of copies) {
      const start = Date.now();
      await reader(page, copy);
      await panel(page).getByRole('button', { name: 'Confirm borrow' }).waitFor();
      times.push(Date.now() - start);
      await page.keyboard.press('Escape');
      await panel(page).getByText('Waiting for book QR').waitFor();
    }
    console.log(`copy code read → check panel shown: ${times.join(' ms, ')} ms`);
    await page.context().close();
  });
});
