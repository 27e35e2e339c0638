// Screenshots of the sign-in screen, both navigation layouts and the catalogue and book screens, for a
// person to look at.
// Usage: node scripts/e2e-screenshots.mjs [out-dir]  (ORIGIN=http://... uses a running server instead)

import { mkdirSync } from 'node:fs';
import { COMPACT, launchBrowser, NARROW, openPage, signIn, startServer, STAFF, WIDE } from '../tests/e2e/harness.mjs';

const out = process.argv[2] ?? '/tmp/shots';
mkdirSync(out, { recursive: true });
const server = process.env.ORIGIN ? { origin: process.env.ORIGIN, stop: async () => {} } : await startServer();
const browser = await launchBrowser();
try {
  const shots = [
    ['login-wide', WIDE, null],
    ['login-narrow', NARROW, null],
    ['patron-wide', WIDE, 'patron'],
    ['patron-compact', NARROW, 'patron'],
    ['staff-wide', WIDE, 'admin'],
    ['staff-compact', COMPACT, 'librarian'],
    ['catalog-holdings-wide', WIDE, 'patron', '/catalog'],
    ['catalog-holdings-compact', COMPACT, 'patron', '/catalog'],
    ['catalog-online-wide', WIDE, 'librarian', '/catalog?tab=online'],
    ['catalog-print-wide', WIDE, 'librarian', '/catalog?tab=print'],
    ['catalog-print-compact', NARROW, 'librarian', '/catalog?tab=print'],
    ['book-patron-wide', WIDE, 'patron', '/book/1'],
    ['book-staff-wide', WIDE, 'admin', '/book/1'],
    ['book-staff-compact', COMPACT, 'librarian', '/book/1'],
  ];
  let patron = 'VELM2026-00003';
  try {
    const cards = await (await fetch(`${server.origin}/api/demo-cards`)).json();
    patron = cards.data.find((card) => card.role === 'patron').library_number;
  } catch {
    // keep the guess
  }
  for (const [name, viewport, who, address] of shots) {
    const page = await openPage(browser, server.origin, viewport, '/login');
    if (who === 'patron') await signIn(page, patron);
    else if (who) await signIn(page, STAFF[who].number, STAFF[who].password);
    if (address) {
      await page.waitForFunction(() => window.location.pathname !== '/login');
      await page.goto(address);
    }
    await page.waitForTimeout(700);
    await page.screenshot({ path: `${out}/${name}.png` });
    await page.context().close();
    console.log(`${out}/${name}.png`);
  }
} finally {
  await browser.close();
  await server.stop();
}
