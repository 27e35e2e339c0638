#!/usr/bin/env python3
"""Writes seed.sql, the rows of the demo database.

Usage: gen_seed.py DEMO_DATA_DIR [OUTPUT]

DEMO_DATA_DIR holds print-books.tsv and ebooks.tsv (catalogue facts taken from
public records). Everything else - people, loans, reading activity and the two
uploaded PDFs - is made here. All dates are relative to the built-on date
2026-10-29, which the program moves forward to the day of first start.

The staff password hashes are bcrypt ("$2y$", cost 12) made once with
libxcrypt; an existing seed.sql's hashes are kept when they still verify, so
regenerating does not churn them.
"""

from __future__ import annotations

import csv
import ctypes
import ctypes.util
import datetime as dt
import pathlib
import re
import sys
import warnings

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from pdf_builder import build_pdf  # noqa: E402

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    import crypt  # libxcrypt's crypt_r underneath

BUILT_ON = dt.date(2026, 10, 29)
SEEDED_AT = "2026-10-29 23:05:37"
ADMIN, LIBRARIAN = 1, 2
STAFF_PASSWORDS = {ADMIN: "tomewright-admin", LIBRARIAN: "tomewright-librarian"}


def day(offset: int) -> dt.date:
    return BUILT_ON + dt.timedelta(days=offset)


def stamp(date: dt.date, time: str) -> str:
    return f"{date.isoformat()} {time}"


class Number(str):
    """A number written as given, e.g. an amount with its two decimals."""


def q(value) -> str:
    if isinstance(value, Number):
        return str(value)
    if value is None:
        return "NULL"
    if isinstance(value, bytes):
        return "X'" + value.hex().upper() + "'"
    if isinstance(value, (int, float)):
        return str(value)
    return "'" + str(value).replace("'", "''") + "'"


def insert(table: str, columns: list[str], rows: list[list]) -> str:
    head = f'insert into "{table}" (' + ", ".join(f'"{c}"' for c in columns) + ") values\n"
    body = ",\n".join("  (" + ", ".join(q(v) for v in row) + ")" for row in rows)
    return head + body + ";\n"


def blank(value: str):
    value = value.strip()
    return value or None


def read_tsv(path: pathlib.Path) -> list[dict]:
    with path.open(encoding="utf-8", newline="") as handle:
        return list(csv.DictReader(handle, delimiter="\t", quoting=csv.QUOTE_NONE))


# --- staff password hashes -------------------------------------------------

def bcrypt_hash(password: str) -> str:
    lib = ctypes.CDLL(ctypes.util.find_library("crypt") or "libcrypt.so.1")
    lib.crypt_gensalt_rn.restype = ctypes.c_char_p
    lib.crypt_gensalt_rn.argtypes = [ctypes.c_char_p, ctypes.c_ulong, ctypes.c_char_p,
                                     ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    buffer = ctypes.create_string_buffer(128)
    salt = lib.crypt_gensalt_rn(b"$2y$", 12, None, 0, buffer, len(buffer))
    if not salt:
        raise RuntimeError("crypt_gensalt_rn refused $2y$ cost 12")
    hashed = crypt.crypt(password, salt.decode())
    if not hashed or not hashed.startswith("$2y$12$") or crypt.crypt(password, hashed) != hashed:
        raise RuntimeError("bcrypt hashing failed")
    return hashed


def staff_hashes(previous: pathlib.Path) -> dict[int, str]:
    kept: dict[int, str] = {}
    if previous.exists():
        found = re.findall(r"\$2y\$12\$[./A-Za-z0-9]{53}", previous.read_text(encoding="utf-8"))
        for user_id, password in STAFF_PASSWORDS.items():
            for candidate in found:
                if crypt.crypt(password, candidate) == candidate:
                    kept[user_id] = candidate
                    break
    return {u: kept.get(u) or bcrypt_hash(p) for u, p in STAFF_PASSWORDS.items()}


# --- people ------------------------------------------------------------------

PATRONS = [
    # library number, name, category, phone, village, card valid until
    ("VELM2025-00001", "Maria Isabel Santos", "Student", "0917-555-0131", "Poblacion", "2027-10-29"),
    ("VELM2024-00007", "Jose Miguel Reyes", "Resident", "0918-555-0147", "San Roque", "2027-10-29"),
    ("VELM2023-00015", "Andrea Mae Bautista", "Student", "0926-555-0162", "Bagumbayan", "2027-10-29"),
    ("VELM2022-00004", "Lourdes Magbanua", "Senior Citizen", "0919-555-0178", "Santa Lucia", "2027-10-29"),
    ("VELM2021-00009", "Ricardo Villareal", "Teacher", "0927-555-0183", "Mabini", "2027-10-29"),
    ("VELM2019-00002", "Teodoro Pascual", "Resident", "0915-555-0194", "Kalayaan", "2026-10-24"),
    ("VELM2025-00002", "Kristine Joy Mendoza", "Student", "0936-555-0105", "Tabing-Ilog", "2027-10-29"),
    ("VELM2020-00006", "Felicidad Ramos", "Senior Citizen", "0917-555-0116", "Malinta", "2027-10-29"),
    ("VELM2024-00011", "Paolo Dimaculangan", "Student", "0945-555-0129", "Dalig", "2027-10-29"),
]
FIRST_PATRON = 3
EXPIRED_PATRON = 8
FINED_PATRON = 7     # above the borrowing block once the late return is fined
SMALL_FINE_PATRON = 4


def users(hashes: dict[int, str]) -> str:
    columns = ["id", "library_number", "name", "category", "role", "email", "phone", "password",
               "is_active", "remember_token", "created_at", "updated_at", "valid_until",
               "photo_path", "address"]
    rows = [
        [ADMIN, "LIB2026-00001", "Amparo Villanueva", "Librarian", "admin", None, None,
         hashes[ADMIN], 1, None, SEEDED_AT, SEEDED_AT, None, None, None],
        [LIBRARIAN, "LIB2026-00002", "Ramon Dela Cruz", "Librarian", "librarian", None, None,
         hashes[LIBRARIAN], 1, None, SEEDED_AT, SEEDED_AT, None, None, None],
    ]
    for index, (number, name, category, phone, village, until) in enumerate(PATRONS):
        rows.append([FIRST_PATRON + index, number, name, category, "patron", None, phone, None, 1,
                     None, SEEDED_AT, SEEDED_AT, f"{until} 00:00:00", None,
                     f"{village}, Vellamar, Orvanda"])
    return insert("users", columns, rows)


# --- printed books and copies --------------------------------------------------

# Copies per title, in the order of print-books.tsv (60 in all).
COPIES = [4, 3, 2, 2, 2, 2, 2, 2,   # Filipiniana
          3, 2, 3, 2, 2,            # Children's
          3, 3, 2, 2, 2,            # Fiction
          2, 2, 2, 2, 1, 2, 2, 2, 2]


def books(data_dir: pathlib.Path) -> tuple[str, list[int]]:
    records = read_tsv(data_dir / "print-books.tsv")
    assert len(records) == 27 and len(COPIES) == 27 and sum(COPIES) == 60
    columns = ["id", "title", "author", "subject", "call_number", "isbn", "publisher", "year",
               "shelf_location", "cover_url", "description", "created_at", "updated_at"]
    rows = []
    for book_id, r in enumerate(records, start=1):
        # Publisher and year only where a source ties them to this ISBN.
        partial = r["verified"].startswith("partial")
        year = blank(r["year"])
        rows.append([book_id, r["title"], blank(r["author"]), blank(r["subject"]),
                     blank(r["lc_call_number"]), blank(r["isbn"]),
                     None if partial else blank(r["publisher"]),
                     None if partial or year is None else int(year),
                     blank(r["shelf_location"]), blank(r["cover_url"]), None,
                     SEEDED_AT, SEEDED_AT])
    copy_rows = []
    copy_book: list[int] = []
    for book_id, count in enumerate(COPIES, start=1):
        for _ in range(count):
            copy_id = len(copy_rows) + 1
            copy_rows.append([copy_id, book_id, f"{copy_id:06d}", None, 0, SEEDED_AT, SEEDED_AT])
            copy_book.append(book_id)
    sql = insert("books", columns, rows)
    sql += insert("book_copies", ["id", "book_id", "accession_number", "condition", "withdrawn",
                                  "created_at", "updated_at"], copy_rows)
    return sql, copy_book


# --- loans and fines -------------------------------------------------------------

# (patron, copy id, borrowed day, loan days, returned day or None), days relative
# to the built-on date. Open loans fall due today, tomorrow (two), in 2 to 6 days
# and 1, 2 and 5 days ago; of the four returned, two came back late.
LOANS = [
    (FINED_PATRON,        25, -33, 7, -2),    # 24 days late: 120.00
    (FIRST_PATRON,        27, -24, 7, -19),
    (SMALL_FINE_PATRON,   31, -16, 7, -8),    # 1 day late: 5.00
    (6,                   36, -14, 7, -7),    # back on the due date
    (5,                    1, -12, 7, None),  # 5 days overdue
    (9,                   10, -9, 10, None),  # the longer loan, due tomorrow
    (EXPIRED_PATRON,      14, -9, 7, None),   # 2 days overdue
    (FINED_PATRON,        18, -8, 7, None),   # 1 day overdue
    (FIRST_PATRON,        38, -7, 7, None),   # due today
    (5,                   41, -6, 7, None),   # due tomorrow
    (6,                   44, -5, 7, None),
    (FIRST_PATRON,        47, -4, 7, None),
    (10,                  50, -3, 7, None),
    (11,                  53, -2, 7, None),
    (SMALL_FINE_PATRON,   56, -1, 7, None),
]
FINE_PER_DAY = 5


def loans() -> str:
    columns = ["id", "book_copy_id", "user_id", "borrowed_at", "due_at", "returned_at",
               "checked_out_by", "checked_in_by", "created_at", "updated_at"]
    rows, fines = [], []
    for loan_id, (patron, copy_id, borrowed, length, returned) in enumerate(LOANS, start=1):
        borrowed_at = stamp(day(borrowed), "10:15:00")
        due = day(borrowed + length)
        returned_at = None if returned is None else stamp(day(returned), "15:30:00")
        rows.append([loan_id, copy_id, patron, borrowed_at, stamp(due, "00:00:00"), returned_at,
                     ADMIN, None if returned is None else ADMIN, borrowed_at,
                     returned_at or borrowed_at])
        if returned is not None and day(returned) > due:
            late = (day(returned) - due).days
            fines.append([len(fines) + 1, loan_id, patron, Number(f"{late * FINE_PER_DAY:.2f}"), late,
                          "unpaid", None, None, None, returned_at, returned_at])
    sql = insert("loans", columns, rows)
    fine_sql = insert("fines", ["id", "loan_id", "user_id", "amount", "days_overdue", "status",
                                "paid_at", "handled_by", "note", "created_at", "updated_at"], fines)
    return sql + fine_sql


# --- e-books -------------------------------------------------------------------------

ORDINANCE_PAGES = [
    [(16, "Municipality of Vellamar, Province of Orvanda"),
     (12, "Office of the Sangguniang Bayan"),
     (14, "Municipal Ordinance No. 2026-014"),
     (12, "Setting the hours and services of the municipal library."),
     (12, "Section 1. The library is open Monday to Saturday, 8:00 to 17:00."),
     (12, "Section 2. Every resident may hold a library card free of charge."),
     (12, "Section 3. Printed books are lent for seven days at a time."),
     (12, "Section 4. A book returned late is charged five pesos for each day.")],
    [(12, "Section 5. Borrowing is suspended while unpaid fines exceed one hundred pesos."),
     (12, "Section 6. This ordinance takes effect fifteen days after its posting."),
     (12, "Enacted by the Sangguniang Bayan of Vellamar."),
     (12, "Page 2 of 2")],
]
HISTORY_PAGES = [
    [(16, "Vellamar Through the Years"),
     (12, "A short local history compiled by the Vellamar Municipal Library"),
     (12, "Vellamar grew from a fishing settlement at the mouth of the river."),
     (12, "Its first school opened beside the old market in the town centre."),
     (12, "The public library began as a reading room in the municipal hall.")],
    [(12, "The reading room moved to its own building beside the plaza."),
     (12, "Today the library lends books and e-books to every barangay."),
     (12, "Its local archive keeps ordinances, clippings and old photographs."),
     (12, "Page 2 of 2")],
]
PDF_SIZES = (1966, 1746)

UPLOADS = [
    # title, author, subject, material type, year, call number, file path, pages
    ("Municipal Ordinance No. 2026-014: Library Hours and Services", "Sangguniang Bayan of Vellamar",
     "Libraries -- Vellamar -- Ordinances", "Ordinances", 2026, "VML ORD 2026-014",
     "ebooks/ordinance-2026-014.pdf", ORDINANCE_PAGES),
    ("Vellamar Through the Years: A Short Local History", "Vellamar Municipal Library",
     "Vellamar (Orvanda) -- History", "Local History", 2025, "VML LH 2025-001",
     "ebooks/vellamar-through-the-years.pdf", HISTORY_PAGES),
]


def ebook_order(records: list[dict]) -> list[dict]:
    """Deal the titles out by material type so every kind appears near the top."""
    groups: dict[str, list[dict]] = {}
    for r in records:
        groups.setdefault(r["material_type"], []).append(r)
    order = [groups[k] for k in ("Fiction", "Children's", "General", "Filipiniana")]
    dealt = []
    while any(order):
        for group in order:
            if group:
                dealt.append(group.pop(0))
    return dealt


def ebooks(data_dir: pathlib.Path) -> tuple[str, dict[str, int]]:
    records = read_tsv(data_dir / "ebooks.tsv")
    assert len(records) == 37
    columns = ["id", "source", "external_id", "title", "author", "subject", "material_type", "year",
               "isbn", "publisher", "language", "description", "cover_url", "call_number",
               "ia_identifier", "page_count", "file_path", "is_holding", "added_by", "created_at",
               "updated_at", "preview_only", "is_lendable", "total_licenses", "loan_days"]
    rows, ids = [], {}
    for ebook_id, r in enumerate(ebook_order(records), start=1):
        # Without a known work key the scan's own identifier keeps the row unique.
        external = blank(r["openlibrary_work_key"]) or r["ia_identifier"]
        # An unverified edition year is left out, as are unknown page counts
        # (the reader learns those from the Internet Archive).
        year = None if "1918 year are NOT verified" in r["verified"] else blank(r["year"])
        pages = blank(r["page_count"])
        rows.append([ebook_id, "openlibrary", external, r["title"], blank(r["author"]),
                     blank(r["subject"]), r["material_type"], None if year is None else int(year),
                     None, None, blank(r["language"]), None, blank(r["cover_url"]), None,
                     r["ia_identifier"], None if pages is None else int(pages), None, 1, ADMIN,
                     SEEDED_AT, SEEDED_AT, 0, 0, 1, None])
        ids[r["ia_identifier"]] = ebook_id
    files = []
    for (title, author, subject, kind, year, call, path, pages), size in zip(UPLOADS, PDF_SIZES):
        ebook_id = len(rows) + 1
        rows.append([ebook_id, "upload", None, title, author, subject, kind, year, None,
                     "Vellamar Municipal Library", "eng", None, None, call, None, 2, path, 1, ADMIN,
                     SEEDED_AT, SEEDED_AT, 0, 0, 1, None])
        ids[kind] = ebook_id
        files.append([ebook_id, build_pdf(title, pages, size)])
    assert len(rows) == 39
    sql = insert("ebooks", columns, rows)
    sql += insert("ebook_files", ["ebook_id", "data"], files)
    return sql, ids


# --- reading state of the first patron, and reading sessions ----------------------------

def reading(ids: dict[str, int]) -> str:
    crusoe, alice, ordinance = ids["cu31924011498676"], ids["adventuresalices00carrrich"], ids["Ordinances"]
    noli = ids["socialcancer00rizaiala"]
    shelf = [[1, FIRST_PATRON, noli, stamp(day(-3), "18:02:11"), stamp(day(-3), "18:02:11")],
             [2, FIRST_PATRON, crusoe, stamp(day(-2), "19:40:05"), stamp(day(-2), "19:40:05")],
             [3, FIRST_PATRON, alice, stamp(day(-1), "16:12:48"), stamp(day(-1), "16:12:48")]]
    progress = [
        # page 12 of Robinson Crusoe today, page 4 of Alice yesterday, the
        # ordinance read to its last page the day before.
        [1, FIRST_PATRON, ordinance, 1, stamp(day(-2), "09:31:20"), stamp(day(-2), "09:28:03"),
         stamp(day(-2), "09:31:20")],
        [2, FIRST_PATRON, alice, 4, stamp(day(-1), "16:25:37"), stamp(day(-1), "16:12:50"),
         stamp(day(-1), "16:25:37")],
        [3, FIRST_PATRON, crusoe, 12, stamp(day(0), "20:47:09"), stamp(day(-2), "19:40:09"),
         stamp(day(0), "20:47:09")],
    ]
    bookmarks = [[1, FIRST_PATRON, crusoe, 9, stamp(day(0), "20:31:55"), stamp(day(0), "20:31:55")]]

    # E-book k (1..15) is opened 17 - k times, the rest once each: 159 openings
    # over two days, spread across the nine patrons.
    openings = []
    for ebook_id in range(1, 40):
        openings += [ebook_id] * (17 - ebook_id if ebook_id <= 15 else 1)
    assert len(openings) == 159
    order = sorted(range(len(openings)), key=lambda i: (i * 61) % len(openings))
    sessions = []
    for n, i in enumerate(order):
        date = dt.date(2026, 10, 1) if n < 80 else dt.date(2026, 10, 2)
        slot = n if n < 80 else n - 80
        moment = dt.datetime.combine(date, dt.time(8, 30)) + dt.timedelta(minutes=6 * slot,
                                                                          seconds=(n * 17) % 60)
        text = moment.strftime("%Y-%m-%d %H:%M:%S")
        sessions.append([n + 1, FIRST_PATRON + n % len(PATRONS), openings[i], text, text])

    sql = insert("shelf_items", ["id", "user_id", "ebook_id", "created_at", "updated_at"], shelf)
    sql += insert("reading_progress", ["id", "user_id", "ebook_id", "page", "last_opened_at",
                                       "created_at", "updated_at"], progress)
    sql += insert("bookmarks", ["id", "user_id", "ebook_id", "page", "created_at", "updated_at"],
                  bookmarks)
    sql += insert("reading_sessions", ["id", "user_id", "ebook_id", "created_at", "updated_at"],
                  sessions)
    return sql


def main() -> None:
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    data_dir = pathlib.Path(sys.argv[1])
    output = pathlib.Path(sys.argv[2]) if len(sys.argv) == 3 else pathlib.Path(__file__).with_name("seed.sql")
    book_sql, _ = books(data_dir)
    ebook_sql, ids = ebooks(data_dir)
    parts = [
        "-- Seed rows of the demo database, written by gen_seed.py; edit that script, not this file.\n"
        "-- Dates refer to the built-on date 2026-10-29 (demo_meta.built_on).\n",
        users(staff_hashes(output)),
        book_sql,
        loans(),
        ebook_sql,
        reading(ids),
    ]
    output.write_text("\n".join(parts), encoding="utf-8")


if __name__ == "__main__":
    main()
