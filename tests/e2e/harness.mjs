// Starts tomewright-server on a free loopback port with a fresh data folder and the built interface,
// and drives Debian's Chromium through playwright-core.

import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

const ROOT = resolve(import.meta.dirname, '../..');
export const CLOCK = '2026-11-05 10:00:00';
export const WIDE = { width: 1280, height: 840 };
export const COMPACT = { width: 800, height: 900 };
export const NARROW = { width: 400, height: 800 };
export const STAFF = {
  admin: { number: 'LIB2026-00001', password: 'tomewright-admin' },
  librarian: { number: 'LIB2026-00002', password: 'tomewright-librarian' },
};

function freePort() {
  return new Promise((done, fail) => {
    const probe = createServer();
    probe.once('error', fail);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => done(port));
    });
  });
}

/** Extra arguments go to the server, e.g. the addresses of stand-in outside services. */
export async function startServer(extraArgs = []) {
  const binary = resolve(ROOT, process.env.TOMEWRIGHT_SERVER ?? 'build/server/tomewright-server');
  if (!existsSync(binary)) throw new Error(`tomewright-server not found at ${binary}; build it or set TOMEWRIGHT_SERVER`);
  const ui = resolve(ROOT, 'dist');
  if (!existsSync(join(ui, 'index.html'))) throw new Error('dist/index.html missing; run npm run build first');
  const data = mkdtempSync(join(tmpdir(), 'tomewright-e2e-'));
  const port = await freePort();
  const child = spawn(binary, ['--host', '127.0.0.1', '--port', String(port), '--data', data, '--clock', CLOCK, '--ui', ui, ...extraArgs], {
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => (stderr += chunk));
  const origin = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 20_000;
  for (;;) {
    if (child.exitCode !== null) throw new Error(`tomewright-server exited (${child.exitCode}): ${stderr}`);
    try {
      const response = await fetch(`${origin}/healthz`);
      if (response.ok) break;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) {
      child.kill('SIGKILL');
      throw new Error(`tomewright-server did not become ready: ${stderr}`);
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  return {
    origin,
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.once('exit', r)));
      rmSync(data, { recursive: true, force: true });
    },
  };
}

/** Debian's Chromium, headless, with the closed network's background traffic switched off. */
export async function launchBrowser(extraArgs = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    chromiumSandbox: false,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      ...extraArgs,
    ],
  });
}

/** A fresh browser context (its own storage) with a page at the given size. */
export async function openPage(browser, origin, viewport = WIDE, address = '/') {
  const context = await browser.newContext({ viewport, baseURL: origin });
  const page = await context.newPage();
  page.on('pageerror', (error) => console.error('page error:', error.message));
  await page.goto(address);
  return page;
}

export async function waitForPath(page, path) {
  await page.waitForFunction((want) => window.location.pathname === want, path, { timeout: 10_000 });
}

/** Signs in through the sign-in screen; staff give their password. */
export async function signIn(page, number, password) {
  await page.goto('/login');
  const field = page.getByLabel('Control Number');
  await field.fill(number);
  await page.getByRole('button', { name: 'Start reading' }).click();
  if (password) {
    await page.getByLabel('Librarian password').fill(password);
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
  }
}

/** Calls the service directly (for setting up data); answers the parsed body, throwing on a refusal. */
export async function callApi(origin, method, path, token, body) {
  const headers = { Accept: 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined || method !== 'GET') headers['Content-Type'] = 'application/json';
  const response = await fetch(`${origin}/api${path}`, {
    method,
    headers,
    body: method === 'GET' ? undefined : JSON.stringify(body ?? {}),
  });
  const answer = await response.json().catch(() => null);
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status} ${JSON.stringify(answer)}`);
  return answer;
}

/** A sign-in token for the service (patrons give no password). */
export async function apiToken(origin, number, password = null) {
  return (await callApi(origin, 'POST', '/login', null, { library_number: number, password, device_name: 'e2e' })).token;
}

/** The accessible name or text of the focused element, looking inside shadow roots. */
export async function focusedName(page) {
  return page.evaluate(() => {
    let active = document.activeElement;
    while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
    if (!active) return '';
    return (active.getAttribute('aria-label') || active.textContent || active.getAttribute('name') || '').trim();
  });
}

/** Presses Tab until the focused element's name matches; fails after `limit` presses. */
export async function tabTo(page, pattern, limit = 40) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    if (pattern.test(await focusedName(page))) return;
  }
  throw new Error(`Tab never reached ${pattern}`);
}

/** The serious and critical accessibility violations axe-core finds on the page. */
export async function seriousViolations(page) {
  const { AxeBuilder } = await import('@axe-core/playwright');
  const result = await new AxeBuilder({ page }).analyze();
  return result.violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(' ')).join(', ')}`);
}
