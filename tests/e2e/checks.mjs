// Checks shared by the screen tests: accessibility rules through axe-core, and moving by keyboard.

import { AxeBuilder } from '@axe-core/playwright';

/** The serious and critical accessibility violations on the page, as "rule: target" lines. */
export async function seriousViolations(page) {
  const result = await new AxeBuilder({ page }).analyze();
  return result.violations
    .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
    .flatMap((violation) => violation.nodes.map((node) => `${violation.id}: ${node.target.join(' ')}`));
}

/** The focused element's accessible-looking name, looking inside shadow roots. */
async function focusedName(page) {
  return page.evaluate(() => {
    let active = document.activeElement;
    while (active?.shadowRoot?.activeElement) active = active.shadowRoot.activeElement;
    if (!active) return '';
    return (active.getAttribute('aria-label') || active.getAttribute('placeholder') || active.textContent || '').trim();
  });
}

/** Presses Tab until the focused element's name matches, failing after a bounded number of presses. */
export async function tabTo(page, pattern, limit = 60) {
  for (let i = 0; i < limit; i++) {
    await page.keyboard.press('Tab');
    if (pattern.test(await focusedName(page))) return;
  }
  throw new Error(`No element matching ${pattern} could be reached by Tab`);
}
