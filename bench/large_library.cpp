#include "bench/large_library.h"

#include <cmath>
#include <string>

namespace tomewright::bench {

LibrarySize largeLibrary(double scale) {
    auto n = [scale](double base) { return static_cast<int64_t>(std::llround(base * scale)); };
    return {n(100'000), 3, n(1'000'000), n(50'000)};
}

void generateLibrary(Database& db, const LibrarySize& size) {
    const std::string seq = "WITH RECURSIVE seq(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM seq WHERE n < ?) ";
    db.transaction([&] {
        const int64_t firstBook = db.value("SELECT COALESCE(MAX(id), 0) FROM books").get<int64_t>();
        // Titles, authors and ISBNs spread like a real catalogue's: word pairs, name pairs and
        // scattered digits, so that a search term matches a realistic share of the titles.
        const std::string words = "'River   Mountain Harbour  Forest  Island  Garden  Winter  Summer  Shadow  Lantern "
                                  "Orchard Voyage  Empire  Silence Thunder Meadow  Bridge  Compass Feather Kingdom '";
        const std::string firstNames = "'Maria   Jose    Ana     Pedro   Liza    Carlos  Rosa    Miguel  Elena   Ramon   "
                                       "Teresa  Andres  Clara   Diego   Sofia   Tomas   Irene   Felipe  Nora    Hugo    '";
        const std::string lastNames = "'Santos  Reyes   Cruz    Bautista OcampoGarcia  Mendoza Torres  Flores  Ramos   "
                                      "Aquino  Castro  Rivera  Navarro Salazar Valdez  Lopez   Dizon   Manalo  Pascual '";
        auto pick = [](const std::string& list, const std::string& index) {
            return "rtrim(substr(" + list + ", (" + index + ") * 8 + 1, 8))";
        };
        db.run(seq +
                   "INSERT INTO books (title, author, subject, call_number, isbn, publisher, year, shelf_location, "
                   "created_at, updated_at) "
                   "SELECT 'The ' || " + pick(words, "n % 20") + " || ' ' || " + pick(words, "(n / 20) % 20") +
                   " || ' ' || (n / 400), " + pick(firstNames, "(n * 7) % 20") + " || ' ' || " +
                   pick(lastNames, "(n * 13 / 20) % 20") + " || ' ' || ((n * 31) % 997), 'Subject ' || (n % 300), "
                   "'PZ' || (n % 9000), printf('978%010d', (n * 2654435761) % 10000000000), "
                   "'Publisher ' || (n % 500), 1900 + n % 125, 'Fiction', "
                   "'2026-01-01 09:00:00', '2026-01-01 09:00:00' FROM seq",
               {size.titles});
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
    db.run("ANALYZE");
}

}  // namespace tomewright::bench
