import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { seriousViolations, tabTo } from './checks.mjs';
import { KNOWN_BOOK, KNOWN_ISBN, startFakeOutside } from './fake-outside.mjs';
import { COMPACT, launchBrowser, openPage, signIn, startServer, STAFF, waitForPath, WIDE } from './harness.mjs';

let fake;
let server;
let browser;
let patrons;
let staffToken;

async function api(method, path, body) {
  const response = await fetch(`${server.origin}/api${path}`, {
    method,
    headers: { 'Authorization': `Bearer ${staffToken}`, 'Content-Type': 'application/json' },
    body: body ? JSON.stringify(body) : undefined,
  });
  return response.json();
}

before(async () => {
  fake = await startFakeOutside();
  server = await startServer(fake.serverArgs);
  browser = await launchBrowser();
  const cards = await (await fetch(`${server.origin}/api/demo-cards`)).json();
  patrons = cards.data.filter((card) => card.role === 'patron');
  const login = await fetch(`${server.origin}/api/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ library_number: STAFF.librarian.number, password: STAFF.librarian.password }),
  });
  staffToken = (await login.json()).token;
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fake?.stop();
});

async function signedIn(who, viewport = WIDE) {
  const page = await openPage(browser, server.origin, viewport, '/login');
  if (STAFF[who]) await signIn(page, STAFF[who].number, STAFF[who].password);
  else await signIn(page, who);
  await waitForPath(page, STAFF[who] ? '/dashboard' : '/home');
  return page;
}

describe('reserving', () => {
  it('lets a patron reserve by keyboard, and staff find the reservation', async () => {
    const book = await api('POST', '/books', { title: 'Reserve Me Softly', author: 'Tala Reyes', copies: 1 });
    const id = book.data.id;
    // The first patron who can reserve (demo cards include expired or inactive ones).
    let patron = null;
    let page = null;
    for (const card of patrons) {
      page = await signedIn(card.library_number);
      await page.goto(`/book/${id}`);
      await page.getByRole('heading', { name: 'Reserve Me Softly' }).waitFor();
      await tabTo(page, /^Reserve & hold for pickup$/);
      await page.keyboard.press('Enter');
      const outcome = await Promise.race([
        page
          .getByText('Ready for pickup')
          .waitFor()
          .then(() => 'ready'),
        page
          .getByRole('alert')
          .first()
          .waitFor()
          .then(() => 'refused'),
      ]);
      if (outcome === 'ready') {
        patron = card;
        break;
      }
      await page.context().close();
    }
    assert.ok(patron, 'some demo patron could reserve');
    await page.getByText('A copy is on the hold shelf for you until Nov 8, 2026. Show your card at the QR Desk.').waitFor();
    assert.equal(await page.getByRole('button', { name: /Reserve|Join the queue/ }).count(), 0);
    // The set-aside copy leaves none free, yet the patron's ready reservation may be borrowed.
    await page.getByText('0 of 1 available').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Borrow with QR' }).isEnabled(), true);
    assert.deepEqual(await seriousViolations(page), []);

    const list = await api('GET', `/reservations?q=${encodeURIComponent(patron.library_number)}&per_page=100`);
    const mine = list.data.filter((reservation) => reservation.book?.id === id);
    assert.equal(mine.length, 1);
    assert.equal(mine[0].status, 'ready');
    assert.equal(mine[0].patron.library_number, patron.library_number);

    await page.getByRole('button', { name: 'Cancel reservation' }).click();
    await page.getByRole('dialog', { name: 'Cancel your reservation?' }).getByRole('button', { name: 'Cancel reservation' }).click();
    await page.getByRole('button', { name: 'Reserve & hold for pickup' }).waitFor();
    await page.context().close();
  });
});

describe('book form', () => {
  it('fills a new book from its ISBN and creates it with its copies', async () => {
    const page = await signedIn('librarian');
    await page.goto('/catalog?tab=print');
    await page.getByRole('button', { name: 'Add print book' }).click();
    const form = page.getByRole('dialog', { name: 'Add print book' });
    await form.getByLabel('ISBN').fill('978-0-321-54428');
    await form.getByRole('button', { name: 'Look up' }).click();
    await form.getByText('Type a 10- or 13-digit ISBN first.').waitFor();
    assert.equal(fake.requests.filter((path) => path.startsWith('/isbn/')).length, 0);

    await form.getByLabel('Title *').fill('My Own Title');
    await form.getByLabel('ISBN').fill('978-0-321-54428-5');
    await form.getByRole('button', { name: 'Look up' }).click();
    await form.getByText('Details, call number and section filled in from Open Library. Check them, then save.').waitFor();
    assert.ok(fake.requests.includes(`/isbn/${KNOWN_ISBN}.json`));
    const values = {};
    for (const label of ['ISBN', 'Title *', 'Author', 'Call number', 'Shelf location', 'Publisher', 'Year']) {
      values[label] = await form.getByLabel(label, { exact: true }).inputValue();
    }
    assert.deepEqual(values, {
      'ISBN': KNOWN_ISBN,
      'Title *': 'My Own Title',
      'Author': KNOWN_BOOK.author,
      'Call number': KNOWN_BOOK.callNumber,
      'Shelf location': KNOWN_BOOK.section,
      'Publisher': KNOWN_BOOK.publisher,
      'Year': String(KNOWN_BOOK.year),
    });
    assert.deepEqual(await seriousViolations(page), []);

    await form.getByLabel('Number of copies *').fill('0');
    assert.equal(await form.getByRole('button', { name: 'Add book' }).isDisabled(), true);
    await form.getByLabel('Number of copies *').fill('2');
    await form.getByRole('button', { name: 'Add book' }).click();
    await page.waitForFunction(() => /^\/book\/\d+$/.test(window.location.pathname));
    await page.getByRole('heading', { name: 'My Own Title' }).waitFor();
    await page.getByText('2 of 2 available').waitFor();
    assert.equal(await page.locator('li.label').count(), 2);
    await page.context().close();
  });

  it('shows the service refusal under the form and keeps what was typed', async () => {
    const page = await signedIn('librarian', COMPACT);
    await page.goto('/catalog?tab=print');
    await page.getByRole('button', { name: 'Add print book' }).click();
    const form = page.getByRole('dialog', { name: 'Add print book' });
    await form.getByLabel('Title *').fill('   ');
    await form.getByLabel('Year').fill('1499');
    await form.getByRole('button', { name: 'Add book' }).click();
    await form.getByRole('alert').getByText('The title field is required.').waitFor();
    assert.equal(await form.getByLabel('Year').inputValue(), '1499');
    await form.getByRole('button', { name: 'Cancel' }).click();
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    await page.context().close();
  });
});

describe('copies', () => {
  it('withdraws and restores a copy, and prints only the copies in circulation', async () => {
    const book = await api('POST', '/books', { title: 'Copies In Question', call_number: 'QA1 .C6', shelf_location: 'Shelf 9', copies: 2 });
    const [first, second] = book.data.copies;
    const page = await signedIn('librarian');
    await page.goto(`/book/${book.data.id}`);
    await page.getByText('2 of 2 available').waitFor();

    await page.getByRole('button', { name: `Withdraw ${first.code}` }).click();
    const dialog = page.getByRole('dialog', { name: 'Withdraw this copy?' });
    await dialog.getByText(`${first.code} will no longer be lent (lost, damaged or discarded).`).waitFor();
    await dialog.getByRole('button', { name: 'Withdraw', exact: true }).click();
    await page.getByText('Copy withdrawn').waitFor();
    await page.getByText('1 of 1 available').waitFor();
    const card = page.locator(`li.label[data-code="${first.code}"]`);
    await card.getByText('Withdrawn', { exact: true }).waitFor();
    assert.equal((await api('GET', `/books/${book.data.id}`)).data.copies.find((copy) => copy.id === first.id).withdrawn, true);

    await page.evaluate(() => {
      window.print = () => {
        window.printedCodes = [...document.querySelectorAll('.tw-label .code')].map((node) => node.textContent);
      };
    });
    await page.getByRole('button', { name: 'Print labels' }).click();
    assert.deepEqual(await page.evaluate(() => window.printedCodes), [second.code]);

    await page.getByRole('button', { name: `Restore ${first.code}` }).click();
    await page.getByText('Copy back in circulation').waitFor();
    await card.getByText('On shelf', { exact: true }).waitFor();
    await page.getByText('2 of 2 available').waitFor();
    assert.equal((await api('GET', `/books/${book.data.id}`)).data.copies.find((copy) => copy.id === first.id).withdrawn, false);
    await page.context().close();
  });

  it('adds copies and renumbers one, by keyboard', async () => {
    const book = await api('POST', '/books', { title: 'Renumber Me', copies: 1 });
    const [copy] = book.data.copies;
    const page = await signedIn('admin', COMPACT);
    await page.goto(`/book/${book.data.id}`);
    await page.getByText('1 of 1 available').waitFor();
    await tabTo(page, /^Add copies$/);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('3');
    await page.keyboard.press('Enter');
    await page.getByText('3 copies added').waitFor();
    await page.getByText('4 of 4 available').waitFor();

    await page.getByRole('button', { name: `Renumber ${copy.code}` }).click();
    await page.getByRole('dialog', { name: 'Accession number' }).getByRole('textbox').fill(' rn-0001 ');
    await page.keyboard.press('Enter');
    await page.getByText('Accession number updated — print a new label').waitFor();
    await page.locator('li.label[data-code="TW-RN-0001"]').waitFor();
    assert.deepEqual(await seriousViolations(page), []);
    await page.context().close();
  });
});
