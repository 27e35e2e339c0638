"""Minimal hand-made PDF writer for the two uploaded demo e-books.

Each document has two Letter-size pages of Helvetica text. The files are
written object by object so the cross-reference table carries the exact byte
offsets, and a comment line after the header pads the file to a chosen size
(the demo rows are meant to stay small and of a fixed, known length).
"""

from __future__ import annotations


def _escape(text: str) -> str:
    return text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def _page_stream(lines: list[tuple[int, str]]) -> bytes:
    """lines: (font size, text) pairs set top-down from the upper margin."""
    out = ["BT", "/F1 12 Tf", "72 720 Td"]
    first = True
    for size, text in lines:
        if not first:
            out.append(f"0 -{size + 8} Td")
        first = False
        out.append(f"/F1 {size} Tf")
        out.append(f"({_escape(text)}) Tj")
    out.append("ET")
    return ("\n".join(out) + "\n").encode("latin-1")


def build_pdf(title: str, pages: list[list[tuple[int, str]]], size: int | None = None) -> bytes:
    assert len(pages) == 2

    def assemble(padding: int) -> bytes:
        objects: list[bytes] = []
        objects.append(b"<< /Type /Catalog /Pages 2 0 R >>")
        objects.append(b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
        for index, lines in enumerate(pages):
            page_id = 3 + 2 * index
            stream = _page_stream(lines)
            objects.append(
                f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                f"/Resources << /Font << /F1 7 0 R >> >> /Contents {page_id + 1} 0 R >>".encode()
            )
            objects.append(
                f"<< /Length {len(stream)} >>\nstream\n".encode() + stream + b"endstream"
            )
        objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
        objects.append(f"<< /Title ({_escape(title)}) /Producer (Vellamar Municipal Library) >>".encode("latin-1"))

        body = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        if padding:
            # A comment line of exactly `padding` bytes, newline included.
            body += b"%" + b" " * (padding - 2) + b"\n"
        offsets = []
        for number, content in enumerate(objects, start=1):
            offsets.append(len(body))
            body += f"{number} 0 obj\n".encode() + content + b"\nendobj\n"
        xref_at = len(body)
        body += f"xref\n0 {len(objects) + 1}\n".encode()
        body += b"0000000000 65535 f \n"
        for offset in offsets:
            body += f"{offset:010d} 00000 n \n".encode()
        body += (
            f"trailer\n<< /Size {len(objects) + 1} /Root 1 0 R /Info {len(objects)} 0 R >>\n"
            f"startxref\n{xref_at}\n%%EOF\n"
        ).encode()
        return bytes(body)

    plain = assemble(0)
    if size is None or size == len(plain):
        return plain
    padding = size - len(plain)
    if padding < 2:
        raise ValueError(f"{title}: text needs {len(plain)} bytes, more than the {size} asked for")
    padded = assemble(padding)
    assert len(padded) == size
    return padded
