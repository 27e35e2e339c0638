import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { launchBrowser, openPage, startServer, waitForPath, WIDE } from './harness.mjs';
import { writeQrVideo } from './qr-video.mjs';

let server;
let folder;
let patron;

before(async () => {
  server = await startServer();
  folder = mkdtempSync(join(tmpdir(), 'tomewright-camera-'));
  const answer = await (await fetch(`${server.origin}/api/demo-cards`)).json();
  patron = answer.data.find((card) => card.role === 'patron');
});

after(async () => {
  await server?.stop();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

/** A browser whose camera shows a QR Code of the given text. */
async function browserFilming(text) {
  const video = join(folder, `${Math.random().toString(36).slice(2)}.y4m`);
  writeQrVideo(video, text);
  return launchBrowser([
    '--use-fake-ui-for-media-stream',
    '--use-fake-device-for-media-stream',
    `--use-file-for-fake-video-capture=${video}`,
  ]);
}

describe('scanning a library card', () => {
  it('reads the card from the camera and signs the patron in', async () => {
    const browser = await browserFilming(patron.library_number.toLowerCase());
    try {
      const page = await openPage(browser, server.origin, WIDE, '/login');
      await page.getByLabel('Control Number').fill('');
      await page.getByRole('button', { name: 'Scan library card' }).click();
      await page.getByText('Hold the barcode or QR on your library card inside the frame').waitFor();
      await waitForPath(page, '/home');
      assert.equal(await page.evaluate(() => localStorage.getItem('tomewright.lastNumber')), patron.library_number);
    } finally {
      await browser.close();
    }
  });

  it('shows the card refusal for a tampered card code', async () => {
    const browser = await browserFilming(`${patron.library_number}.tampered-signature`);
    try {
      const page = await openPage(browser, server.origin, WIDE, '/login');
      await page.getByRole('button', { name: 'Scan library card' }).click();
      await page
        .getByRole('alert')
        .filter({ hasText: 'This library card QR is not valid. Please ask the librarian for a new card.' })
        .waitFor({ timeout: 15_000 });
      assert.equal(await page.getByRole('button', { name: 'Scan library card' }).isVisible(), true);
    } finally {
      await browser.close();
    }
  });

  it('offers "Try again" and typing when the camera cannot start', async () => {
    const browser = await browserFilming('unused');
    try {
      const context = await browser.newContext({ viewport: WIDE, baseURL: server.origin });
      await context.addInitScript(() => {
        navigator.mediaDevices.getUserMedia = () => Promise.reject(new DOMException('denied', 'NotAllowedError'));
      });
      const page = await context.newPage();
      await page.goto('/login');
      await page.getByRole('button', { name: 'Scan library card' }).click();
      await page
        .getByRole('alert')
        .filter({ hasText: 'Camera permission was denied. Allow camera access, or type the code below.' })
        .waitFor();
      await page.getByRole('button', { name: 'Try again' }).waitFor();
      await page.getByRole('button', { name: 'Cancel scan' }).click();
      await page.getByLabel('Control Number').fill(patron.library_number);
      await page.getByRole('button', { name: 'Start reading' }).click();
      await waitForPath(page, '/home');
    } finally {
      await browser.close();
    }
  });
});
