import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildLabelSheet, printLabels, SHEET_LIFETIME_MS } from '../../../../ui/components/copy-labels/print-labels';
import { qrPath } from '../../../../ui/components/app-qr-code/qr-svg';

const book = { title: '<b>Noli</b>', call_number: 'PL6058.9 .R5', shelf_location: null };

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  document.body.innerHTML = '';
  document.body.className = '';
});

describe('label sheet', () => {
  it('has one label per code with title, the lines present and the code, all as text', () => {
    const sheet = buildLabelSheet(book, ['TW-000001', 'TW-000002']);
    const labels = [...sheet.querySelectorAll('.tw-label')];
    expect(labels).toHaveLength(2);
    const lines = [...(labels[1]?.querySelectorAll('.text span') ?? [])].map((span) => span.textContent);
    expect(lines).toEqual(['<b>Noli</b>', 'PL6058.9 .R5', 'TW-000002']);
    expect(labels[0]?.querySelector('.qr svg')).not.toBeNull();
    expect(sheet.querySelector('b')).toBeNull();
  });

  it('stays up until printing ends, or a minute at most', () => {
    vi.useFakeTimers();
    const print = vi.fn();
    vi.stubGlobal('print', print);
    printLabels(book, ['TW-000001']);
    expect(print).toHaveBeenCalledTimes(1);
    expect(document.querySelectorAll('.tw-label-sheet')).toHaveLength(1);
    expect(document.body.classList.contains('tw-printing-labels')).toBe(true);
    window.dispatchEvent(new Event('afterprint'));
    expect(document.querySelectorAll('.tw-label-sheet')).toHaveLength(0);
    expect(document.body.classList.contains('tw-printing-labels')).toBe(false);

    printLabels(book, ['TW-000001']);
    vi.advanceTimersByTime(SHEET_LIFETIME_MS);
    expect(document.querySelectorAll('.tw-label-sheet')).toHaveLength(0);
    vi.unstubAllGlobals();
  });
});

describe('QR drawing', () => {
  it('draws the smallest symbol at level M without a quiet zone', () => {
    // "TW-000001" fits version 1 at level M: 21 modules, the finder pattern starting at the corner.
    const qr = qrPath('TW-000001');
    expect(qr?.size).toBe(21);
    expect(qr?.path.startsWith('M0 0h7v1h-7z')).toBe(true);
  });
});
