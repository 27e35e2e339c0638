/*
 * Fills a service's database with a generated catalogue, patrons and loan history and, optionally,
 * with e-books, reading sessions, e-book loans, fines and reservations, all sized from one scale
 * factor. Every bulk insert is a single SQL statement over a recursive counter `seq` that yields n
 * = 1 to a bound count, and each column is derived from n by integer arithmetic, so a run with the
 * same scale gives the same data. Each generator first reads the highest existing id, so the new
 * rows refer to the rows it has just inserted and are added after any seeded data. One generator's
 * inserts share one transaction, and ANALYZE follows. openGeneratedLibrary runs the library step
 * before the activity step because the activity rows look up the generated patrons and books.
 */
#include "bench/large_library.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

namespace tomewright::bench {

LibrarySize largeLibrary(double scale) {
    // llround rounds each base count times the scale to the nearest whole number: scale 0.25 turns
    // 100,000 into 25,000.
    auto n = [scale](double base) { return static_cast<int64_t>(std::llround(base * scale)); };
    return {n(100'000), 3, n(1'000'000), n(50'000)};
}

void generateLibrary(Database& db, const LibrarySize& size) {
    // The single ? bounds the counter, so `seq` yields one row per wanted record.
    const std::string seq = "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < ?) ";
    db.transaction([&] {
        // New book ids are taken to run on from this value, and the copy insert relies on that.
        const int64_t firstBook = db.value("SELECT COALESCE(MAX(id), 0) FROM books").get<int64_t>();
        // Titles, authors and ISBNs spread like a real catalogue's: word pairs, name pairs and
        // scattered digits, so that a search term matches a realistic share of the titles.
        const std::string words =
            "'River   Mountain Harbour  Forest  Island  Garden  Winter  Summer  Shadow  Lantern "
            "Orchard Voyage  Empire  Silence Thunder Meadow  Bridge  Compass Feather Kingdom '";
        const std::string firstNames =
            "'Maria   Jose    Ana     Pedro   Liza    Carlos  Rosa    Miguel  Elena   Ramon   "
            "Teresa  Andres  Clara   Diego   Sofia   Tomas   Irene   Felipe  Nora    Hugo    '";
        const std::string lastNames =
            "'Santos  Reyes   Cruz    Bautista OcampoGarcia  Mendoza Torres  Flores  Ramos   "
            "Aquino  Castro  Rivera  Navarro Salazar Valdez  Lopez   Dizon   Manalo  Pascual '";
        // Each list entry fills 8 characters, so index i starts at character i * 8 + 1 and rtrim
        // strips the padding: index 2 reads characters 17 to 24.
        auto pick = [](const std::string& list, const std::string& index) {
            return "rtrim(substr(" + list + ", (" + index + ") * 8 + 1, 8))";
        };
        db.run(seq +
                   "INSERT INTO books (title, author, subject, call_number, isbn, publisher, year, shelf_location, "
                   "created_at, updated_at) "
                   "SELECT 'The ' || " +
                   pick(words, "n % 20") + " || ' ' || " + pick(words, "(n / 20) % 20") + " || ' ' || (n / 400), " +
                   pick(firstNames, "(n * 7) % 20") + " || ' ' || " + pick(lastNames, "(n * 13 / 20) % 20") +
                   " || ' ' || ((n * 31) % 997), 'Subject ' || (n % 300), "
                   "'PZ' || (n % 9000), printf('978%010d', (n * 2654435761) % 10000000000), "
                   "'Publisher ' || (n % 500), 1900 + n % 125, 'Fiction', "
                   "'2026-01-01 09:00:00', '2026-01-01 09:00:00' FROM seq",
               {size.titles});
        // Copies refer to books through firstBook, and the loans below refer to copies through
        // this value.
        const int64_t firstCopy = db.value("SELECT COALESCE(MAX(id), 0) FROM book_copies").get<int64_t>();
        db.run(seq +
                   "INSERT INTO book_copies (book_id, accession_number, condition, withdrawn, created_at, updated_at) "
                   "SELECT ? + 1 + (n - 1) / ?, printf('G%08d', n), NULL, 0, '2026-01-01 09:00:00', "
                   "'2026-01-01 09:00:00' FROM seq",
               {size.titles * size.copiesPerTitle, firstBook, size.copiesPerTitle});
        const int64_t firstUser = db.value("SELECT COALESCE(MAX(id), 0) FROM users").get<int64_t>();
        db.run(seq +
                   "INSERT INTO users (library_number, name, category, role, phone, is_active, valid_until, "
                   "created_at, updated_at) "
                   "SELECT printf('GEN2026-%06d', n), 'Patron Number ' || n, 'Resident', 'patron', '0917', 1, "
                   "'2030-12-31', '2026-01-01 09:00:00', '2026-01-01 09:00:00' FROM seq",
               {size.patrons});
        // Loans: copy k gets every (copies)-th loan; only the last loan of a copy may be open, and only
        // for 3% of the copies, so the history stays consistent (one open loan per copy at most).
        const int64_t copies = size.titles * size.copiesPerTitle;
        db.run(seq +
                   "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, checked_out_by, "
                   "created_at, updated_at) "
                   "SELECT ? + 1 + (n - 1) % ?, ? + 1 + (n * 7919) % ?, "
                   "date('2025-01-01', '+' || (n * 400 / ?) || ' days') || ' 10:15:00', "
                   "date('2025-01-01', '+' || (n * 400 / ? + 7) || ' days') || ' 00:00:00', "
                   "CASE WHEN n > ? - ? AND ((n - 1) % ?) % 33 = 0 THEN NULL "
                   "ELSE date('2025-01-01', '+' || (n * 400 / ? + 5) || ' days') || ' 15:30:00' END, "
                   "1, '2025-01-01 10:15:00', '2025-01-01 10:15:00' FROM seq",
               {size.loans, firstCopy, copies, firstUser, size.patrons, size.loans, size.loans, size.loans, copies,
                copies, size.loans});
    });
    // Refreshes the planner's statistics after the bulk load so later queries are planned for the
    // new table sizes.
    db.run("ANALYZE");
}

ActivitySize largeActivity(double scale) {
    // Rounds the same way as largeLibrary.
    auto n = [scale](double base) { return static_cast<int64_t>(std::llround(base * scale)); };
    return {n(10'000), n(500'000), n(100'000), n(20'000)};
}

void generateActivity(Database& db, const ActivitySize& size) {
    const std::string seq = "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < ?) ";
    // 400 days of seconds ending on 2026-11-05: activity spreads evenly over them.
    const std::string spread = "datetime('2025-10-01 00:00:00', '+' || ((n - 1) * 34560000 / ?) || ' seconds')";
    db.transaction([&] {
        const int64_t firstEbook = db.value("SELECT COALESCE(MAX(id), 0) FROM ebooks").get<int64_t>();
        db.run(
            seq +
                "INSERT INTO ebooks (source, external_id, title, author, material_type, language, ia_identifier, "
                "page_count, is_holding, added_by, created_at, updated_at) "
                "SELECT 'openlibrary', 'OLGEN' || n || 'W', 'Digital Edition ' || n, 'Author ' || (n % 700), "
                "CASE n % 7 WHEN 0 THEN 'General' WHEN 1 THEN 'Fiction' WHEN 2 THEN 'Children''s' "
                "WHEN 3 THEN 'Filipiniana' WHEN 4 THEN 'Local History' WHEN 5 THEN 'Ordinances' ELSE 'Clippings' END, "
                "'eng', 'gen' || n, 100 + n % 400, CASE WHEN n % 10 = 0 THEN 0 ELSE 1 END, 1, "
                "'2025-06-01 09:00:00', '2025-06-01 09:00:00' FROM seq",
            {size.ebooks});
        const int64_t patrons = db.value("SELECT COUNT(*) FROM users WHERE library_number LIKE 'GEN%'").get<int64_t>();
        // Patron ids are taken as firstPatron + 1 onward, which holds when the generated patrons
        // were inserted together; generateLibrary must already have run, or no GEN patrons exist.
        const int64_t firstPatron =
            db.value("SELECT MIN(id) - 1 FROM users WHERE library_number LIKE 'GEN%'").get<int64_t>();
        // Reading leans towards some titles: the smaller of two spreads of the e-book number.
        db.run(seq +
                   "INSERT INTO reading_sessions (user_id, ebook_id, created_at, updated_at) "
                   "SELECT ? + 1 + (n * 7919) % ?, ? + 1 + MIN((n * 2654435761) % ?, (n * 40503) % ?), " +
                   spread + ", " + spread + " FROM seq",
               {size.readingSessions, firstPatron, patrons, firstEbook, size.ebooks, size.ebooks, size.readingSessions,
                size.readingSessions});
        db.run(
            seq +
                "INSERT INTO ebook_loans (user_id, ebook_id, borrowed_at, due_at, returned_at, created_at, updated_at) "
                "SELECT user_id, ebook_id, at, datetime(at, '+7 days'), "
                "CASE WHEN at > '2026-10-29' THEN NULL ELSE datetime(at, '+' || (1 + n % 6) || ' days') END, at, at "
                "FROM (SELECT n, ? + 1 + (n * 104729) % ? AS user_id, ? + 1 + (n * 31) % ? AS ebook_id, " +
                spread + " AS at FROM seq)",
            {size.ebookLoans, firstPatron, patrons, firstEbook, size.ebooks, size.ebookLoans});
        // A fine for every twentieth returned loan, mostly paid the day after the return.
        db.run(
            "INSERT INTO fines (loan_id, user_id, amount, days_overdue, status, paid_at, handled_by, created_at, "
            "updated_at) "
            "SELECT id, user_id, 5 * (1 + id % 4), 1 + id % 4, "
            "CASE id % 10 WHEN 0 THEN 'unpaid' WHEN 1 THEN 'unpaid' WHEN 2 THEN 'waived' ELSE 'paid' END, "
            "CASE WHEN id % 10 < 2 THEN NULL ELSE datetime(returned_at, '+1 day') END, "
            "CASE WHEN id % 10 < 2 THEN NULL ELSE 2 END, returned_at, "
            "CASE WHEN id % 10 < 2 THEN returned_at ELSE datetime(returned_at, '+1 day') END "
            "FROM loans WHERE returned_at IS NOT NULL AND id % 20 = 0 AND user_id IN "
            "(SELECT id FROM users WHERE library_number LIKE 'GEN%')");
        // Counts every book, including ones that existed before generation, and MIN(id) - 1 is the
        // base the book ids are offset from.
        const int64_t titles = db.value("SELECT COUNT(*) FROM books").get<int64_t>();
        const int64_t firstTitle = db.value("SELECT MIN(id) - 1 FROM books").get<int64_t>();
        db.run(
            seq +
                "INSERT INTO reservations (user_id, book_id, status, position, ready_at, expires_at, created_at, "
                "updated_at) "
                "SELECT ? + 1 + (n * 7907) % ?, ? + 1 + (n * 15485863) % ?, "
                "CASE n % 10 WHEN 6 THEN 'cancelled' WHEN 7 THEN 'expired' WHEN 8 THEN 'waiting' WHEN 9 THEN 'ready' "
                "ELSE 'fulfilled' END, n, "
                "CASE WHEN n % 10 = 9 THEN '2026-11-04 10:00:00' END, "
                "CASE WHEN n % 10 = 9 THEN '2026-11-07 23:59:59' END, " +
                spread + ", " + spread + " FROM seq",
            {size.reservations, firstPatron, patrons, firstTitle, titles, size.reservations, size.reservations});
    });
    // Refreshes the planner's statistics again after the activity tables grow.
    db.run("ANALYZE");
}

void openGeneratedLibrary(GeneratedLibrary& lib, double scale, bool activity) {
    lib.service = openService(lib.dir.path, "2026-11-05 10:00:00");
    const auto start = std::chrono::steady_clock::now();
    // The elapsed time covers both generators; it goes to stderr so stdout keeps only the result
    // tables.
    generateLibrary(lib.service->db(), largeLibrary(scale));
    if (activity) generateActivity(lib.service->db(), largeActivity(scale));
    std::fprintf(stderr, "generated library at scale %g in %.1f s\n", scale,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Signs in a librarian after generation and keeps the token in lib.librarian for requests that
    // need staff rights.
    lib.librarian = signIn(*lib.service, "LIB2026-00002", "tomewright-librarian");
}

}  // namespace tomewright::bench
