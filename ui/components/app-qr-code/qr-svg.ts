// QR Codes as vector pictures: error correction level M, the smallest version that holds the
// text, no quiet zone (the white box around the picture serves as one).

import QRCode from 'qrcode';

/** One path through every dark module, in module units; null when the text cannot be encoded. */
export function qrPath(value: string): { size: number; path: string } | null {
  let modules;
  try {
    modules = QRCode.create(value, { errorCorrectionLevel: 'M' }).modules;
  } catch {
    return null;
  }
  const { size, data } = modules;
  const parts: string[] = [];
  for (let row = 0; row < size; row++) {
    for (let col = 0; col < size; col++) {
      if (!data[row * size + col]) continue;
      // Runs of dark modules on a row become one rectangle.
      let end = col;
      while (end + 1 < size && data[row * size + end + 1]) end++;
      parts.push(`M${col} ${row}h${end - col + 1}v1h-${end - col + 1}z`);
      col = end;
    }
  }
  return { size, path: parts.join('') };
}

/** The whole picture as SVG text, for print sheets built outside Lit. Null when it cannot be encoded. */
export function qrSvgText(value: string): string | null {
  const qr = qrPath(value);
  if (!qr) return null;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${qr.size} ${qr.size}" shape-rendering="crispEdges">` +
    `<rect width="${qr.size}" height="${qr.size}" fill="#fff"/><path d="${qr.path}" fill="#000"/></svg>`
  );
}
