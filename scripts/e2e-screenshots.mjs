// Screenshots of the sign-in screen, both navigation layouts, the catalogue and book screens and the
// circulation screens (desk, loans, reservations), for a person to look at.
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
    ['desk-card-wide', WIDE, 'librarian', '/desk'],
    ['desk-check-wide', WIDE, 'librarian', '/desk', ['VELM2025-00001', 'TW-000020']],
    ['desk-return-wide', WIDE, 'librarian', '/desk?mode=return', ['TW-000014']],
    ['desk-check-compact', COMPACT, 'librarian', '/desk', ['VELM2025-00001', 'TW-000021']],
    ['desk-patron-compact', NARROW, 'patron', '/desk'],
    ['desk-receipt-narrow', NARROW, 'librarian', '/desk?mode=return', ['TW-000018']],
    ['loans-wide', WIDE, 'librarian', '/loans?status=all'],
    ['loans-compact', NARROW, 'librarian', '/loans'],
    ['reservations-wide', WIDE, 'librarian', '/reservations'],
    ['reservations-compact', NARROW, 'librarian', '/reservations'],
  ];
  let patron = 'VELM2026-00003';
  try {
    const cards = await (await fetch(`${server.origin}/api/demo-cards`)).json();
    patron = cards.data.find((card) => card.role === 'patron').library_number;
  } catch {
    // keep the guess
  }
  for (const [name, viewport, who, address, codes = []] of shots) {
    const page = await openPage(browser, server.origin, viewport, '/login');
    if (who === 'patron') await signIn(page, patron);
    else if (who) await signIn(page, STAFF[who].number, STAFF[who].password);
    if (address) {
      await page.waitForFunction(() => window.location.pathname !== '/login');
      // Loan states count from the browser's today: make it the server's.
      await page.clock.setFixedTime(new Date(2026, 10, 5, 10, 0, 0));
      await page.goto(address);
    }
    await page.waitForTimeout(700);
    // Codes typed the way a desk's reader types them.
    for (const code of codes) {
      await page.keyboard.type(code);
      await page.keyboard.press('Enter');
      await page.waitForTimeout(600);
    }
    await page.screenshot({ path: `${out}/${name}.png` });
    await page.context().close();
    console.log(`${out}/${name}.png`);
  }
} finally {
  await browser.close();
  await server.stop();
}
