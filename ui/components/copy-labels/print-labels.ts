// Prints QR labels of copies on a sheet of their own: the sheet is shown only to the printer, and
// the screen is hidden from print while it is up.

import { qrSvgText } from '../app-qr-code/qr-svg';

export interface LabelBook {
  title: string;
  call_number: string | null;
  shelf_location: string | null;
}

export const SHEET_LIFETIME_MS = 60_000;

const SHEET_STYLE = `
  .tw-label-sheet { display: none; }
  @media print {
    @page { margin: 10mm; }
    body.tw-printing-labels > *:not(.tw-label-sheet) { display: none !important; }
    body.tw-printing-labels { background: #fff; }
    .tw-label-sheet { display: grid; grid-template-columns: repeat(3, 1fr); gap: 6mm; color: #000; font-family: sans-serif; font-size: 9pt; }
    .tw-label { display: flex; gap: 4mm; align-items: center; padding: 4mm; border: 1px dashed #999; break-inside: avoid; page-break-inside: avoid; }
    .tw-label .qr { width: 22mm; flex: none; }
    .tw-label .qr svg { width: 22mm; height: 22mm; display: block; }
    .tw-label .text { display: flex; flex-direction: column; gap: 1mm; min-width: 0; }
    .tw-label .title { font-weight: 700; font-size: 9pt; }
    .tw-label .code { font-family: "JetBrains Mono", monospace; font-size: 10pt; font-weight: 600; }
  }
`;

function line(className: string, content: string): HTMLElement {
  const element = document.createElement('span');
  element.className = className;
  element.textContent = content;
  return element;
}

/** The sheet: one label per code, with the book's title, call number and shelf location. */
export function buildLabelSheet(book: LabelBook, codes: string[]): HTMLElement {
  const sheet = document.createElement('div');
  sheet.className = 'tw-label-sheet';
  sheet.setAttribute('aria-hidden', 'true');
  const style = document.createElement('style');
  style.textContent = SHEET_STYLE;
  sheet.append(style);
  for (const code of codes) {
    const label = document.createElement('div');
    label.className = 'tw-label';
    const qr = document.createElement('div');
    qr.className = 'qr';
    // The picture is drawn here from the code alone: numbers and fixed markup, no outside text.
    const picture = qrSvgText(code);
    if (picture) qr.innerHTML = picture;
    else qr.textContent = code;
    const text = document.createElement('div');
    text.className = 'text';
    text.append(line('title', book.title));
    for (const extra of [book.call_number, book.shelf_location]) if (extra) text.append(line('extra', extra));
    text.append(line('code', code));
    label.append(qr, text);
    sheet.append(label);
  }
  return sheet;
}

/** Puts the sheet up, opens the print dialog, and takes the sheet down when printing ends (or after a minute). */
export function printLabels(book: LabelBook, codes: string[]): void {
  document.querySelectorAll('.tw-label-sheet').forEach((old) => old.remove());
  const sheet = buildLabelSheet(book, codes);
  document.body.append(sheet);
  document.body.classList.add('tw-printing-labels');
  let done = false;
  const finish = (): void => {
    if (done) return;
    done = true;
    window.removeEventListener('afterprint', finish);
    clearTimeout(timer);
    sheet.remove();
    document.body.classList.remove('tw-printing-labels');
  };
  const timer = setTimeout(finish, SHEET_LIFETIME_MS);
  window.addEventListener('afterprint', finish);
  window.print();
}
