// How long the catalogue takes to show a page of print books, on a large library: the time from the
// press of "Next" (no typing wait involved) until 100 tiles with their covers and pills are drawn, and
// from entering the screen until the first page is drawn. Prints medians over several runs.
// Usage: TOMEWRIGHT_SERVER=... node scripts/measure-catalog.mjs [books=3000] [runs=7]

import { launchBrowser, openPage, signIn, startServer, STAFF, WIDE } from '../tests/e2e/harness.mjs';

const BOOKS = Number(process.argv[2] ?? 3000);
const RUNS = Number(process.argv[3] ?? 7);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const server = await startServer();
const browser = await launchBrowser();
try {
  const login = await fetch(`${server.origin}/api/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ library_number: STAFF.librarian.number, password: STAFF.librarian.password }),
  });
  const token = (await login.json()).token;
  const started = Date.now();
  for (let i = 0; i < BOOKS; i += 20) {
    await Promise.all(
      Array.from({ length: Math.min(20, BOOKS - i) }, (_, k) =>
        fetch(`${server.origin}/api/books`, {
          method: 'POST',
          headers: { 'Authorization': `Bearer ${token}`, 'Content-Type': 'application/json' },
          body: JSON.stringify({ title: `Volume ${String(i + k).padStart(5, '0')}`, author: `Author ${(i + k) % 97}`, copies: 1 }),
        }),
      ),
    );
  }
  console.log(`library: ${BOOKS} extra books added in ${((Date.now() - started) / 1000).toFixed(1)} s`);

  const page = await openPage(browser, server.origin, WIDE, '/login');
  await signIn(page, STAFF.librarian.number, STAFF.librarian.password);
  await page.waitForFunction(() => window.location.pathname === '/dashboard');

  // Every tile drawn: 100 cards, each with its pill in its shadow root.
  const drawn = (firstTitle) =>
    page.waitForFunction(
      (title) => {
        const screen = document.querySelector('app-root')?.shadowRoot?.querySelector('catalog-page');
        const cards = [...(screen?.shadowRoot?.querySelectorAll('app-book-card') ?? [])];
        return (
          cards.length === 100 &&
          cards.every((card) => card.shadowRoot?.querySelector('.pill')) &&
          (!title || cards[0].item.title !== title)
        );
      },
      firstTitle,
      { polling: 'raf', timeout: 30_000 },
    );

  const entering = [];
  const paging = [];
  for (let run = 0; run < RUNS; run++) {
    await page.goto('/dashboard');
    const t0 = Date.now();
    await page.goto('/catalog?tab=print');
    await drawn(null);
    entering.push(Date.now() - t0);

    const title = await page.evaluate(
      () =>
        document.querySelector('app-root').shadowRoot.querySelector('catalog-page').shadowRoot.querySelector('app-book-card').item.title,
    );
    const t1 = Date.now();
    await page.getByRole('button', { name: 'Next' }).click();
    await drawn(title);
    paging.push(Date.now() - t1);
  }
  const answering = [];
  for (let run = 0; run < RUNS; run++) {
    const t = Date.now();
    await (await fetch(`${server.origin}/api/books?page=2&per_page=100`, { headers: { Authorization: `Bearer ${token}` } })).json();
    answering.push(Date.now() - t);
  }
  if (process.env.SHOT) await page.screenshot({ path: process.env.SHOT });
  console.log(`service answer for one page of 100 (for comparison): median ${median(answering)} ms`);
  console.log(`enter the print tab to 100 tiles drawn: median ${median(entering)} ms (runs: ${entering.join(', ')})`);
  console.log(`"Next" to the following 100 tiles drawn: median ${median(paging)} ms (runs: ${paging.join(', ')})`);
} finally {
  await browser.close();
  await server.stop();
}
