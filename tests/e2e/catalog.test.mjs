import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { seriousViolations, tabTo } from './checks.mjs';
import { startFakeOutside } from './fake-outside.mjs';
import { COMPACT, launchBrowser, openPage, signIn, startServer, STAFF, waitForPath, WIDE } from './harness.mjs';

const PAGED = 'Paging Shelf';
const PAGED_COUNT = 105;

let fake;
let server;
let browser;
let patron;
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
  patron = cards.data.find((card) => card.role === 'patron').library_number;
  const login = await fetch(`${server.origin}/api/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ library_number: STAFF.librarian.number, password: STAFF.librarian.password }),
  });
  staffToken = (await login.json()).token;
  // More titles than one page holds, so that the catalogue has to page.
  for (let i = 1; i <= PAGED_COUNT; i++) {
    await api('POST', '/books', { title: `${PAGED} ${String(i).padStart(3, '0')}`, copies: 1 });
  }
});

after(async () => {
  await browser?.close();
  await server?.stop();
  await fake?.stop();
});

async function signedIn(who, viewport = WIDE) {
  const page = await openPage(browser, server.origin, viewport, '/login');
  if (who === 'patron') await signIn(page, patron);
  else await signIn(page, STAFF[who].number, STAFF[who].password);
  await waitForPath(page, who === 'patron' ? '/home' : '/dashboard');
  return page;
}

/** The catalogue requests the page sends, as parsed addresses. */
function watchRequests(page, path) {
  const seen = [];
  page.on('request', (request) => {
    const url = new URL(request.url());
    if (url.pathname === `/api${path}`) seen.push(url.searchParams);
  });
  return seen;
}

const tiles = (page) => page.locator('app-book-card');

describe('print books', () => {
  it('searches with one request after typing, pages through the answer and switches to the list', async () => {
    const page = await signedIn('librarian');
    await page.goto('/catalog?tab=print');
    await page.getByText('titles', { exact: false }).first().waitFor();
    const requests = watchRequests(page, '/books');
    await page.getByRole('searchbox', { name: 'Search print books' }).pressSequentially(PAGED, { delay: 40 });
    await page.getByText(`${PAGED_COUNT} titles`).waitFor();
    assert.deepEqual(
      requests.map((query) => [query.get('q'), query.get('per_page')]),
      [[PAGED, '100']],
    );
    assert.equal(await tiles(page).count(), 100);
    await page.getByText('Page 1 of 2').waitFor();

    await page.getByRole('button', { name: 'Next' }).click();
    await page.getByText('Page 2 of 2').waitFor();
    assert.equal(await tiles(page).count(), PAGED_COUNT - 100);
    assert.equal(requests.at(-1).get('page'), '2');

    await page.getByRole('button', { name: 'List' }).click();
    await page.locator('a.row').first().waitFor();
    assert.equal(await page.locator('a.row').count(), PAGED_COUNT - 100);
    assert.match(await page.locator('a.row').first().innerText(), /Paging Shelf 101/);

    await page.getByRole('searchbox', { name: 'Search print books' }).fill('no such book anywhere');
    await page.getByText('No print books match “no such book anywhere”.').waitFor();
    await page.context().close();
  });

  it('is used by keyboard alone: search, then open a title', async () => {
    const page = await signedIn('patron');
    await page.goto('/catalog?tab=print');
    await page.getByText(/\d+ titles/).waitFor();
    await tabTo(page, /^Search print books$/);
    await page.keyboard.type('Noli');
    await page.getByText('1 title', { exact: true }).waitFor();
    await tabTo(page, /Noli Me Tangere/);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.location.pathname.startsWith('/book/'));
    await page.getByRole('heading', { name: /Noli Me Tangere/ }).waitFor();
    await page.context().close();
  });
});

describe('e-book holdings', () => {
  it('filters by material type and search key, sending both', async () => {
    const page = await signedIn('patron');
    const requests = watchRequests(page, '/ebooks');
    await page.goto('/catalog');
    await page.getByText(/\d+ results?$/).waitFor();
    const fiction = await api('GET', '/ebooks?type=Fiction&per_page=1');
    await page.getByRole('button', { name: 'Fiction', exact: true }).click();
    await page.getByText(`${fiction.meta.total} results`, { exact: true }).waitFor();
    assert.equal(await page.getByRole('button', { name: 'Fiction', exact: true }).getAttribute('aria-pressed'), 'true');

    const dickens = await api('GET', '/ebooks?type=Fiction&by=author&q=Dickens&per_page=1');
    await page.getByLabel('Search by').selectOption('author');
    await page.getByRole('searchbox', { name: 'Search the eBook holdings' }).fill('Dickens');
    await page.getByText(`${dickens.meta.total} result${dickens.meta.total === 1 ? '' : 's'} for “Dickens”`).waitFor();
    const last = requests.at(-1);
    assert.deepEqual([last.get('type'), last.get('by'), last.get('q'), last.get('per_page')], ['Fiction', 'author', 'Dickens', '100']);
    await page.context().close();
  });

  it('carries a query that finds nothing to the online search, which shows free and other titles', async () => {
    const page = await signedIn('patron');
    await page.goto('/catalog');
    await page.getByText(/\d+ results?$/).waitFor();
    await page.getByRole('searchbox', { name: 'Search the eBook holdings' }).fill('gardening');
    await page.getByText('No titles match.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'search online', exact: true }).click();
    await page.getByText('1 free eBook found').waitFor();
    assert.equal(new URL(page.url()).search, '?tab=online');
    assert.equal(await page.getByRole('searchbox', { name: 'Search free eBooks online' }).inputValue(), 'gardening');
    await page.getByRole('heading', { name: /Not free to read here/ }).waitFor();
    await page.getByText('Under copyright', { exact: true }).waitFor();
    // A patron adds nothing.
    assert.equal(await page.getByRole('button', { name: /Add to holdings|Add as print book/ }).count(), 0);
    await page.getByRole('button', { name: 'Details' }).click();
    await page.getByRole('heading', { name: 'Book details' }).waitFor();
    await page.getByText('This book is still under copyright.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Close' }).click();

    await page.getByRole('searchbox', { name: 'Search free eBooks online' }).fill('g');
    assert.equal(await page.getByRole('button', { name: 'Search', exact: true }).isDisabled(), true);
    await page.context().close();
  });
});

describe('roles', () => {
  it('gives staff the add buttons and patrons none', async () => {
    const cases = [
      ['patron', 'eBook Holdings', 0],
      ['librarian', 'Catalog', 1],
    ];
    for (const [who, eyebrow, addButtons] of cases) {
      const page = await signedIn(who);
      await page.goto('/catalog?tab=print');
      await page.locator('catalog-page .eyebrow').getByText(eyebrow, { exact: true }).waitFor();
      await page.getByText(/\d+ titles/).waitFor();
      assert.equal(await page.getByRole('button', { name: 'Add print book' }).count(), addButtons, who);
      await page.context().close();
    }
  });
});

describe('accessibility', () => {
  it('has no serious or critical violations on any tab, wide or compact', async () => {
    for (const viewport of [WIDE, COMPACT]) {
      const page = await signedIn('librarian', viewport);
      for (const tab of ['holdings', 'online', 'print']) {
        await page.goto(`/catalog?tab=${tab}`);
        if (tab === 'online') {
          await page.getByRole('searchbox', { name: 'Search free eBooks online' }).fill('gardening');
          await page.getByRole('button', { name: 'Search', exact: true }).click();
          await page.getByText('1 free eBook found').waitFor();
        } else {
          await page.getByText(/\d+ (results|titles)$/).waitFor();
        }
        assert.deepEqual(await seriousViolations(page), [], `${tab} at ${viewport.width}px`);
      }
      await page.context().close();
    }
  });
});
