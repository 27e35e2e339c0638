// Measures the desk: time from the last key of a copy code typed by a reader (Enter) to the check
// panel on screen, over several copies, against a fresh server with the demo library.
// Usage: TOMEWRIGHT_SERVER=... node scripts/measure-desk.mjs [rounds]

import { launchBrowser, openPage, signIn, startServer, STAFF, waitForPath, WIDE } from '../tests/e2e/harness.mjs';

const rounds = Number(process.argv[2] ?? 20);
const server = await startServer();
const browser = await launchBrowser();
try {
  const page = await openPage(browser, server.origin, WIDE, '/login');
  await signIn(page, STAFF.librarian.number, STAFF.librarian.password);
  await waitForPath(page, '/dashboard');
  await page.goto('/desk');
  await page.locator('desk-page app-scanner .hint[role="alert"]').waitFor();
  await page.keyboard.type('VELM2025-00001');
  await page.keyboard.press('Enter');
  await page.locator('desk-page').getByText('Card read').waitFor();
  // Copies on the shelf that the patron may borrow: Charlotte's Web, Dekada '70, El Filibusterismo.
  const copies = ['TW-000020', 'TW-000012', 'TW-000005'];
  const times = [];
  for (let i = 0; i < rounds; i++) {
    await page.keyboard.type(copies[i % copies.length]);
    const shown = page.locator('desk-page').getByRole('button', { name: 'Confirm borrow' }).waitFor();
    const start = performance.now();
    await page.keyboard.press('Enter');
    await shown;
    times.push(performance.now() - start);
    await page.keyboard.press('Escape');
    await page.locator('desk-page').getByText('Waiting for book QR').waitFor();
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(0);
  console.log(`copy code read → check panel shown, ${rounds} reads: median ${at(0.5)} ms, p90 ${at(0.9)} ms, max ${at(1)} ms`);
} finally {
  await browser.close();
  await server.stop();
}
