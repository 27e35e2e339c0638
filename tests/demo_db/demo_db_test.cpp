// Checks the demo database compiled into the programs: its layout (tables,
// columns, keys, indexes), its settings rows and the shape of the seed rows
// that screens and reports rely on.

#include <crypt.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/demo/demo_database.h"

namespace {

using Row = std::vector<std::optional<std::string>>;

// The embedded image opened as a private, writable in-memory database, so
// tests may also try deletes without touching the image itself.
class DemoDb {
public:
    // The constructor copies the embedded image into a buffer from sqlite3_malloc64, because
    // SQLITE_DESERIALIZE_FREEONCLOSE hands that buffer to SQLite, which releases it with
    // sqlite3_free when the connection closes. The image returned by demoDatabaseImage is never
    // written, so every DemoDb starts from the same seed even after a test deletes rows.
    DemoDb() {
        const auto image = tomewright::demoDatabaseImage();
        if (sqlite3_open(":memory:", &db_) != SQLITE_OK) throw std::runtime_error("open failed");
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
        if (!copy) throw std::runtime_error("out of memory");
        std::memcpy(copy, image.data(), image.size());
        // The database size and the buffer size are both the image length.
        // SQLITE_DESERIALIZE_RESIZEABLE lets SQLite grow the buffer when an insert or delete needs
        // more pages than the image holds.
        const int rc = sqlite3_deserialize(db_, "main", copy, image.size(), image.size(),
                                           SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
        if (rc != SQLITE_OK) throw std::runtime_error(std::string("deserialize: ") + sqlite3_errmsg(db_));
        exec("PRAGMA foreign_keys = ON");
    }
    // Closing the connection also frees the copied image, because of FREEONCLOSE.
    ~DemoDb() { sqlite3_close(db_); }
    DemoDb(const DemoDb&) = delete;
    DemoDb& operator=(const DemoDb&) = delete;

    // Each value comes back as raw bytes, or nullopt for SQL NULL. Integers and reals arrive in
    // SQLite's text rendering, so count(*) of 60 reads as "60" and a real sum of 125 reads as
    // "125.0". That is why callers parse them with stoll or stod.
    std::vector<Row> rows(const std::string& sql) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
        std::vector<Row> out;
        int rc;
        // Any step result other than SQLITE_ROW ends the loop. SQLITE_DONE means success; anything
        // else is turned into an exception after the statement is finalized.
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Row row;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                    row.emplace_back(std::nullopt);
                } else {
                    // sqlite3_column_blob is called before sqlite3_column_bytes, which is the
                    // order that makes the byte count describe the returned buffer. A zero-length
                    // value can yield a null pointer, so that case becomes an empty string rather
                    // than a construction from null. Embedded NUL bytes survive because the length
                    // is passed explicitly, and the PDF blobs rely on this.
                    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(st, c));
                    row.emplace_back(std::string(bytes ? bytes : "", sqlite3_column_bytes(st, c)));
                }
            }
            out.push_back(std::move(row));
        }
        // The message is captured before sqlite3_finalize, so it describes the failed step rather
        // than whatever state finalize leaves behind.
        const std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        if (!error.empty()) throw std::runtime_error(sql + ": " + error);
        return out;
    }

    // Returns the first column of the first row. It gives the literal "<null>" when there is no
    // row, no column or a NULL, so a comparison fails with a readable value instead of
    // dereferencing an empty optional.
    std::string text(const std::string& sql) {
        const auto r = rows(sql);
        return r.empty() || r[0].empty() || !r[0][0] ? std::string("<null>") : *r[0][0];
    }
    // Parses the text() result as an integer, so "60" becomes 60. A missing value ("<null>") makes
    // stoll throw invalid_argument, which fails the test. A real such as "125.0" would be cut to
    // 125 at the dot.
    long long number(const std::string& sql) { return std::stoll(text(sql)); }
    // Gathers the first column of every row, showing SQL NULL as "<null>" so that vector
    // comparisons stay printable.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> out;
        for (const auto& r : rows(sql)) out.push_back(r[0] ? *r[0] : "<null>");
        return out;
    }

    // The engine's error for a statement, or "" when it succeeds.
    std::string tryExec(const std::string& sql) {
        // sqlite3_exec runs every statement in the string. Its error message is allocated by
        // SQLite and must go back through sqlite3_free, which accepts a null pointer when no error
        // occurred.
        char* message = nullptr;
        const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
        // A failure that carries no message still yields the non-empty "error", so callers can
        // treat any non-empty result as a refusal.
        std::string out = rc == SQLITE_OK ? "" : (message ? message : "error");
        sqlite3_free(message);
        return out;
    }
    // Throws with the statement text attached, for setup statements that must succeed.
    void exec(const std::string& sql) {
        const auto error = tryExec(sql);
        if (!error.empty()) throw std::runtime_error(sql + ": " + error);
    }

private:
    sqlite3* db_ = nullptr;
};

// The separator is placed only between parts: {"a", "b"} gives "a, b", and an empty vector gives
// "". This is the same ", " layout used by the kColumns strings.
std::string join(const std::vector<std::string>& parts, const char* separator = ", ") {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

// ---------------------------------------------------------------------------
// Layout

const std::map<std::string, std::string> kColumns = {
    {"users",
     "id integer not null pk, library_number varchar not null, name varchar not null, category varchar, "
     "role varchar not null default 'patron', email varchar, phone varchar, password varchar, "
     "is_active tinyint(1) not null default '1', remember_token varchar, created_at datetime, "
     "updated_at datetime, valid_until date, photo_path varchar, address varchar"},
    {"books",
     "id integer not null pk, title varchar not null, author varchar, subject varchar, call_number varchar, "
     "isbn varchar, publisher varchar, year integer, shelf_location varchar, cover_url varchar, "
     "description text, created_at datetime, updated_at datetime"},
    {"book_copies",
     "id integer not null pk, book_id integer not null, accession_number varchar not null, condition varchar, "
     "withdrawn tinyint(1) not null default '0', created_at datetime, updated_at datetime"},
    {"loans",
     "id integer not null pk, book_copy_id integer not null, user_id integer not null, "
     "borrowed_at datetime not null, due_at date not null, returned_at datetime, checked_out_by integer, "
     "checked_in_by integer, created_at datetime, updated_at datetime"},
    {"fines",
     "id integer not null pk, loan_id integer not null, user_id integer not null, amount numeric not null, "
     "days_overdue integer not null, status varchar not null default 'unpaid', paid_at datetime, "
     "handled_by integer, note varchar, created_at datetime, updated_at datetime"},
    {"reservations",
     "id integer not null pk, user_id integer not null, book_id integer not null, "
     "status varchar not null default 'waiting', position integer not null, ready_at datetime, "
     "expires_at datetime, fulfilled_loan_id integer, created_at datetime, updated_at datetime"},
    {"ebooks",
     "id integer not null pk, source varchar not null, external_id varchar, title varchar not null, "
     "author varchar, subject varchar, material_type varchar not null default 'General', year integer, "
     "isbn varchar, publisher varchar, language varchar, description text, cover_url varchar, "
     "call_number varchar, ia_identifier varchar, page_count integer, file_path varchar, "
     "is_holding tinyint(1) not null default '0', added_by integer, created_at datetime, updated_at datetime, "
     "preview_only tinyint(1) not null default '0', is_lendable tinyint(1) not null default '0', "
     "total_licenses integer not null default '1', loan_days integer"},
    {"ebook_files", "ebook_id integer not null pk, data blob not null"},
    {"ebook_loans",
     "id integer not null pk, user_id integer not null, ebook_id integer not null, borrowed_at datetime not null, "
     "due_at datetime not null, returned_at datetime, created_at datetime, updated_at datetime"},
    {"ebook_waitlist",
     "id integer not null pk, user_id integer not null, ebook_id integer not null, position integer not null, "
     "notified_at datetime, expires_at datetime, created_at datetime, updated_at datetime"},
    {"shelf_items",
     "id integer not null pk, user_id integer not null, ebook_id integer not null, created_at datetime, "
     "updated_at datetime"},
    {"reading_progress",
     "id integer not null pk, user_id integer not null, ebook_id integer not null, "
     "page integer not null default '0', last_opened_at datetime not null, created_at datetime, "
     "updated_at datetime"},
    {"bookmarks",
     "id integer not null pk, user_id integer not null, ebook_id integer not null, page integer not null, "
     "created_at datetime, updated_at datetime"},
    {"reading_sessions",
     "id integer not null pk, user_id integer not null, ebook_id integer not null, created_at datetime, "
     "updated_at datetime"},
    {"notifications",
     "id varchar not null pk, type varchar not null, notifiable_type varchar not null, "
     "notifiable_id integer not null, data text not null, read_at datetime, created_at datetime, "
     "updated_at datetime"},
    {"notification_logs", "id integer not null pk, key varchar not null, user_id integer, sent_at datetime not null"},
    {"personal_access_tokens",
     "id integer not null pk, tokenable_type varchar not null, tokenable_id integer not null, name text not null, "
     "token varchar not null, abilities text, last_used_at datetime, expires_at datetime, created_at datetime, "
     "updated_at datetime"},
    {"demo_meta", "key varchar not null pk, value varchar not null"},
    {"migrations", "id integer not null pk, migration varchar not null, batch integer not null"},
    {"password_reset_tokens", "email varchar not null pk, token varchar not null, created_at datetime"},
    {"sessions",
     "id varchar not null pk, user_id integer, ip_address varchar, user_agent text, payload text not null, "
     "last_activity integer not null"},
    {"cache", "key varchar not null pk, value text not null, expiration integer not null"},
    {"cache_locks", "key varchar not null pk, owner varchar not null, expiration integer not null"},
    {"jobs",
     "id integer not null pk, queue varchar not null, payload text not null, attempts integer not null, "
     "reserved_at integer, available_at integer not null, created_at integer not null"},
    {"job_batches",
     "id varchar not null pk, name varchar not null, total_jobs integer not null, pending_jobs integer not null, "
     "failed_jobs integer not null, failed_job_ids text not null, options text, cancelled_at integer, "
     "created_at integer not null, finished_at integer"},
    {"failed_jobs",
     "id integer not null pk, uuid varchar not null, connection text not null, queue text not null, "
     "payload text not null, exception text not null, failed_at datetime not null default CURRENT_TIMESTAMP"},
    {"device_tokens",
     "id integer not null pk, user_id integer not null, token varchar not null, "
     "platform varchar not null default 'android', last_seen_at datetime, created_at datetime, "
     "updated_at datetime"},
    {"settings", "key varchar not null pk, value text, created_at datetime, updated_at datetime"},
};

// These are the tables whose CREATE statement must contain AUTOINCREMENT. Every other table in
// kColumns must not contain it. Their existence is also why the engine keeps the sqlite_sequence
// table that the table-list test expects.
const std::set<std::string> kAutoincrement = {"users",
                                              "books",
                                              "book_copies",
                                              "loans",
                                              "fines",
                                              "reservations",
                                              "ebooks",
                                              "ebook_loans",
                                              "ebook_waitlist",
                                              "shelf_items",
                                              "reading_progress",
                                              "bookmarks",
                                              "reading_sessions",
                                              "notification_logs",
                                              "personal_access_tokens",
                                              "migrations",
                                              "jobs",
                                              "failed_jobs",
                                              "device_tokens"};

// The schema must hold exactly the kColumns tables plus sqlite_sequence, with no extra or missing
// table. Comparing as sets makes the order of names irrelevant.
TEST(DemoDbLayout, TablesAreExactlyTheLibraryLayout) {
    DemoDb db;
    auto tables = db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
    std::set<std::string> expected = {"sqlite_sequence"};
    for (const auto& [name, columns] : kColumns) expected.insert(name);
    EXPECT_EQ(std::set<std::string>(tables.begin(), tables.end()), expected);
    // The seed must carry no views or triggers, so all behaviour comes from the tables, keys and
    // indexes checked here.
    EXPECT_TRUE(db.column("SELECT name FROM sqlite_master WHERE type IN ('view', 'trigger')").empty());
}

// Each table is rebuilt as one "name type [not null] [default X] [pk]" string per column, in cid
// order, and compared with its kColumns entry. For example, users column 0 becomes "id integer not
// null pk", and is_active becomes "is_active tinyint(1) not null default '1'", because dflt_value
// keeps the literal's quotes.
TEST(DemoDbLayout, ColumnsTypesNullsDefaultsAndKeys) {
    DemoDb db;
    for (const auto& [table, expected] : kColumns) {
        std::vector<std::string> actual;
        // table_info spells the engine's own type names in capitals.
        for (const auto& r : db.rows("SELECT cid, name, lower(type), \"notnull\", dflt_value, pk "
                                     "FROM pragma_table_info('" +
                                     table + "')")) {
            std::string c = *r[1] + " " + *r[2];
            if (*r[3] == "1") c += " not null";
            if (r[4]) c += " default " + *r[4];
            // The pk column holds the column's 1-based position in the primary key, or 0 for other
            // columns, so any non-zero value marks a key column.
            if (*r[5] != "0") c += " pk";
            actual.push_back(c);
        }
        EXPECT_EQ(join(actual), expected) << table;
        // When the table is missing, text() returns "<null>", which contains no "autoincrement".
        // The check then simply expects that the table is not in kAutoincrement.
        const auto sql = db.text("SELECT lower(sql) FROM sqlite_master WHERE name = '" + table + "'");
        EXPECT_EQ(sql.find("autoincrement") != std::string::npos, kAutoincrement.count(table) == 1) << table;
    }
}

// Every foreign key is compared as "table.column -> target(id) ON DELETE rule". Because both lists
// are sorted, the order in which tables or keys are declared does not matter, but an extra or
// missing key fails the test.
TEST(DemoDbLayout, ForeignKeysAndTheirDeleteRules) {
    struct Fk {
        std::string table, column, target, onDelete;
    };
    const std::vector<Fk> expected = {
        {"book_copies", "book_id", "books", "CASCADE"},
        {"bookmarks", "ebook_id", "ebooks", "CASCADE"},
        {"bookmarks", "user_id", "users", "CASCADE"},
        {"device_tokens", "user_id", "users", "CASCADE"},
        {"ebook_loans", "ebook_id", "ebooks", "CASCADE"},
        {"ebook_loans", "user_id", "users", "CASCADE"},
        {"ebook_waitlist", "ebook_id", "ebooks", "CASCADE"},
        {"ebook_waitlist", "user_id", "users", "CASCADE"},
        {"ebooks", "added_by", "users", "SET NULL"},
        {"fines", "handled_by", "users", "SET NULL"},
        {"fines", "loan_id", "loans", "CASCADE"},
        {"fines", "user_id", "users", "CASCADE"},
        {"loans", "book_copy_id", "book_copies", "RESTRICT"},
        {"loans", "checked_in_by", "users", "SET NULL"},
        {"loans", "checked_out_by", "users", "SET NULL"},
        {"loans", "user_id", "users", "RESTRICT"},
        {"notification_logs", "user_id", "users", "CASCADE"},
        {"reading_progress", "ebook_id", "ebooks", "CASCADE"},
        {"reading_progress", "user_id", "users", "CASCADE"},
        {"reading_sessions", "ebook_id", "ebooks", "CASCADE"},
        {"reading_sessions", "user_id", "users", "CASCADE"},
        {"reservations", "book_id", "books", "CASCADE"},
        {"reservations", "fulfilled_loan_id", "loans", "SET NULL"},
        {"reservations", "user_id", "users", "CASCADE"},
        {"shelf_items", "ebook_id", "ebooks", "CASCADE"},
        {"shelf_items", "user_id", "users", "CASCADE"},
    };
    DemoDb db;
    std::vector<std::string> actual, wanted;
    // This loop walks every table, including sqlite_sequence. Tables without foreign keys add
    // nothing.
    for (const auto& table : db.column("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))
        for (const auto& r : db.rows("PRAGMA foreign_key_list(\"" + table + "\")"))
            actual.push_back(table + "." + *r[3] + " -> " + *r[2] + "(" + r[4].value_or("id") + ") " + *r[6]);
    for (const auto& f : expected)
        wanted.push_back(f.table + "." + f.column + " -> " + f.target + "(id) " + f.onDelete);
    std::sort(actual.begin(), actual.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(actual, wanted);
}

// Only explicitly named indexes are compared. sqlite_autoindex_ entries, which the engine creates
// for PRIMARY KEY and UNIQUE constraints on non-rowid keys, are left out. Column order inside an
// index matters, because a composite index is listed in seqno order.
TEST(DemoDbLayout, IndexesByExactName) {
    const std::vector<std::string> expected = {
        "unique users_email_unique on users(email)",
        "unique users_library_number_unique on users(library_number)",
        "books_isbn_index on books(isbn)",
        "unique book_copies_accession_number_unique on book_copies(accession_number)",
        "loans_book_copy_id_returned_at_index on loans(book_copy_id, returned_at)",
        "loans_user_id_returned_at_index on loans(user_id, returned_at)",
        "fines_user_id_status_index on fines(user_id, status)",
        "unique fines_loan_id_unique on fines(loan_id)",
        "reservations_book_id_status_position_index on reservations(book_id, status, position)",
        "reservations_user_id_status_index on reservations(user_id, status)",
        "ebooks_is_holding_material_type_index on ebooks(is_holding, material_type)",
        "unique ebooks_source_external_id_unique on ebooks(source, external_id)",
        "ebook_loans_ebook_id_returned_at_index on ebook_loans(ebook_id, returned_at)",
        "ebook_loans_user_id_returned_at_index on ebook_loans(user_id, returned_at)",
        "ebook_waitlist_ebook_id_position_index on ebook_waitlist(ebook_id, position)",
        "unique ebook_waitlist_user_id_ebook_id_unique on ebook_waitlist(user_id, ebook_id)",
        "unique shelf_items_user_id_ebook_id_unique on shelf_items(user_id, ebook_id)",
        "unique reading_progress_user_id_ebook_id_unique on reading_progress(user_id, ebook_id)",
        "unique bookmarks_user_id_ebook_id_page_unique on bookmarks(user_id, ebook_id, page)",
        "reading_sessions_ebook_id_created_at_index on reading_sessions(ebook_id, created_at)",
        "notifications_notifiable_type_notifiable_id_index on notifications(notifiable_type, notifiable_id)",
        "unique notification_logs_key_unique on notification_logs(key)",
        "personal_access_tokens_expires_at_index on personal_access_tokens(expires_at)",
        "personal_access_tokens_tokenable_type_tokenable_id_index on personal_access_tokens(tokenable_type, "
        "tokenable_id)",
        "unique personal_access_tokens_token_unique on personal_access_tokens(token)",
        "sessions_last_activity_index on sessions(last_activity)",
        "sessions_user_id_index on sessions(user_id)",
        "cache_expiration_index on cache(expiration)",
        "cache_locks_expiration_index on cache_locks(expiration)",
        "jobs_queue_index on jobs(queue)",
        "unique failed_jobs_uuid_unique on failed_jobs(uuid)",
        "unique device_tokens_token_unique on device_tokens(token)",
    };
    DemoDb db;
    std::vector<std::string> actual;
    for (const auto& r : db.rows("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' "
                                 "AND name NOT LIKE 'sqlite_autoindex_%'")) {
        std::vector<std::string> columns =
            db.column("SELECT name FROM pragma_index_info('" + *r[0] + "') ORDER BY seqno");
        const bool unique =
            db.number("SELECT \"unique\" FROM pragma_index_list('" + *r[1] + "') WHERE name = '" + *r[0] + "'") == 1;
        actual.push_back((unique ? "unique " : "") + *r[0] + " on " + *r[1] + "(" + join(columns) + ")");
    }
    auto wanted = expected;
    std::sort(actual.begin(), actual.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(actual, wanted);
}

// There must be 15 migrations with ids 1 to 15 in order, all in batch 1, and their names must
// strictly increase as strings.
TEST(DemoDbLayout, MigrationsEndWithTheSchemaVersion) {
    DemoDb db;
    const auto rows = db.rows("SELECT id, migration, batch FROM migrations ORDER BY id");
    ASSERT_EQ(rows.size(), 15u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(*rows[i][0], std::to_string(i + 1));
        EXPECT_EQ(*rows[i][2], "1");
        if (i > 0) {
            EXPECT_LT(*rows[i - 1][1], *rows[i][1]) << "oldest first";
        }
    }
    // The newest migration name is also the schema marker stored in demo_meta. The two values must
    // move together whenever a migration is added.
    EXPECT_EQ(*rows.back()[1], "2026_10_29_110000_add_address_to_users_table");
    EXPECT_EQ(db.text("SELECT value FROM demo_meta WHERE key = 'schema'"), *rows.back()[1]);
}

// The demo_meta keys must match exactly, and every value must be stored as TEXT, including the
// numeric ones. Readers therefore convert values themselves, as the fine test does when it reads
// fine_per_day through number().
TEST(DemoDbLayout, DemoMetaHoldsExactlyTheShippedKeys) {
    const std::map<std::string, std::string> expected = {
        {"built_on", "2026-10-29"},
        {"schema", "2026_10_29_110000_add_address_to_users_table"},
        {"library_name", "Vellamar Municipal Library"},
        {"library_location", "Vellamar, Orvanda"},
        {"library_number_prefix", "VELM"},
        {"loan_days", "7"},
        {"card_valid_months", "12"},
        {"ebook_loan_days", "7"},
        {"max_ebook_loans", "3"},
        {"ebook_claim_hours", "48"},
        {"max_reservations", "3"},
        {"reservation_pickup_days", "3"},
        {"fine_per_day", "5"},
        {"max_unpaid_fine", "100"},
        {"currency_symbol", "\u20b1"},
        {"overdue_reminder_days", "3"},
        {"notify_time", "08:00"},
    };
    DemoDb db;
    std::map<std::string, std::string> actual;
    for (const auto& r : db.rows("SELECT key, value, typeof(value) FROM demo_meta")) {
        actual[*r[0]] = *r[1];
        EXPECT_EQ(*r[2], "text") << *r[0];
    }
    EXPECT_EQ(actual, expected);
}

TEST(DemoDbLayout, IntegrityAndForeignKeysAreClean) {
    DemoDb db;
    // integrity_check returns a single "ok" row when the file has no structural damage.
    // foreign_key_check returns no rows when every reference resolves.
    EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(db.rows("PRAGMA foreign_key_check").empty());
    EXPECT_EQ(db.text("PRAGMA journal_mode"), "memory");  // deserialized images run in memory
}

// The first 16 bytes are the standard SQLite header string. Bytes 18 and 19 are the file-format
// write and read versions, and bytes 16 and 17 hold the page size big-endian.
TEST(DemoDbLayout, ImageIsAPlainRollbackJournalFile) {
    const auto image = tomewright::demoDatabaseImage();
    // The header is 100 bytes, so this guard keeps the byte reads below within the image.
    ASSERT_GT(image.size(), 100u);
    EXPECT_EQ(image.substr(0, 16), std::string_view("SQLite format 3\0", 16));
    // File format bytes 18/19: 1 = rollback journal; 2 would mean WAL.
    EXPECT_EQ(image[18], 1);
    EXPECT_EQ(image[19], 1);
    // Two bytes 0x10 and 0x00 give 4096. The stored value 1 stands for 65536, because that size
    // does not fit in two bytes.
    const auto pageSize = (static_cast<unsigned char>(image[16]) << 8) | static_cast<unsigned char>(image[17]);
    // The image must be a whole number of pages. For example, 4096-byte pages with a length that
    // is a multiple of 4096 pass.
    EXPECT_EQ(image.size() % (pageSize == 1 ? 65536 : pageSize), 0u);
}

// ---------------------------------------------------------------------------
// Seed rows

TEST(DemoDbSeed, RowCounts) {
    // These are the exact row counts, including tables the seed ships empty, so any row added to
    // or dropped from the seed fails here by name.
    const std::vector<std::pair<std::string, long long>> expected = {{"users", 11},
                                                                     {"books", 27},
                                                                     {"book_copies", 60},
                                                                     {"loans", 15},
                                                                     {"fines", 2},
                                                                     {"ebooks", 39},
                                                                     {"ebook_files", 2},
                                                                     {"shelf_items", 3},
                                                                     {"reading_progress", 3},
                                                                     {"bookmarks", 1},
                                                                     {"reading_sessions", 159},
                                                                     {"migrations", 15},
                                                                     {"demo_meta", 17},
                                                                     {"ebook_loans", 0},
                                                                     {"ebook_waitlist", 0},
                                                                     {"reservations", 0},
                                                                     {"notifications", 0},
                                                                     {"notification_logs", 0},
                                                                     {"personal_access_tokens", 0},
                                                                     {"password_reset_tokens", 0},
                                                                     {"sessions", 0},
                                                                     {"cache", 0},
                                                                     {"cache_locks", 0},
                                                                     {"jobs", 0},
                                                                     {"job_batches", 0},
                                                                     {"failed_jobs", 0},
                                                                     {"device_tokens", 0},
                                                                     {"settings", 0}};
    DemoDb db;
    for (const auto& [table, count] : expected)
        EXPECT_EQ(db.number("SELECT count(*) FROM \"" + table + "\""), count) << table;
}

// Users 1 and 2 are the two staff accounts. The remaining users are patrons, whose library
// numbers, contacts, addresses, categories and card dates follow the fixed patterns below.
TEST(DemoDbSeed, UsersStaffAndPatrons) {
    DemoDb db;
    const auto staff = db.rows(
        "SELECT id, library_number, role, category, email, phone, address, valid_until, is_active FROM users "
        "WHERE id IN (1, 2) ORDER BY id");
    ASSERT_EQ(staff.size(), 2u);
    const std::vector<std::pair<std::string, std::string>> staffWanted = {{"LIB2026-00001", "admin"},
                                                                          {"LIB2026-00002", "librarian"}};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(*staff[i][1], staffWanted[i].first);
        EXPECT_EQ(*staff[i][2], staffWanted[i].second);
        EXPECT_EQ(*staff[i][3], "Librarian");
        // Columns 4 to 7 are email, phone, address and valid_until. All four must be NULL for the
        // staff accounts.
        for (int c : {4, 5, 6, 7}) EXPECT_FALSE(staff[i][c].has_value()) << staffWanted[i].first << " column " << c;
    }

    // All 11 users share one creation timestamp, and each updated_at equals its created_at.
    EXPECT_EQ(db.number("SELECT count(*) FROM users WHERE is_active = 1 AND created_at = '2026-10-29 23:05:37' "
                        "AND updated_at = created_at"),
              11);
    // Patron numbers consist of the library_number_prefix value from demo_meta, a four-digit year
    // inside the range the pattern allows, a dash and five digits.
    const std::regex number("VELM20(19|2[0-5])-[0-9]{5}");
    const std::regex address(".+, Vellamar, Orvanda");
    for (const auto& r : db.rows("SELECT library_number, phone, address, password, role FROM users WHERE id >= 3")) {
        EXPECT_TRUE(std::regex_match(*r[0], number)) << *r[0];
        EXPECT_TRUE(r[1] && !r[1]->empty()) << *r[0];
        EXPECT_TRUE(r[2] && std::regex_match(*r[2], address)) << *r[0];
        // Only the two staff rows carry a password hash, and every patron has the patron role.
        EXPECT_FALSE(r[3].has_value()) << "patrons have no password";
        EXPECT_EQ(*r[4], "patron");
    }
    // These category counts add up to nine patrons, which is the 11 users minus the two staff.
    const std::map<std::string, std::string> categories = {
        {"Resident", "2"}, {"Senior Citizen", "2"}, {"Student", "4"}, {"Teacher", "1"}};
    std::map<std::string, std::string> actual;
    for (const auto& r : db.rows("SELECT category, count(*) FROM users WHERE role = 'patron' GROUP BY category"))
        actual[*r[0]] = *r[1];
    EXPECT_EQ(actual, categories);

    // Cards: one ended before the built-on date, the rest run a year past it.
    EXPECT_EQ(db.column("SELECT valid_until FROM users WHERE role = 'patron' GROUP BY valid_until ORDER BY 1"),
              (std::vector<std::string>{"2026-10-24 00:00:00", "2027-10-29 00:00:00"}));
    // Exactly one card ends before the built-on day.
    EXPECT_EQ(db.number("SELECT count(*) FROM users WHERE substr(valid_until, 1, 10) < '2026-10-29'"), 1);
    // The holder of that card still has a loan with no return, so the seed includes a lapsed card
    // with a book out.
    EXPECT_EQ(db.number("SELECT count(*) FROM users u JOIN loans l ON l.user_id = u.id "
                        "WHERE substr(u.valid_until, 1, 10) < '2026-10-29' AND l.returned_at IS NULL"),
              1)
        << "the expired card has an open loan";

    // The sign-in screen's demo cards: the first six active patrons, then staff.
    EXPECT_EQ(db.column("SELECT id FROM users WHERE is_active = 1 AND role = 'patron' ORDER BY id LIMIT 6"),
              (std::vector<std::string>{"3", "4", "5", "6", "7", "8"}));
}

// Both hashes must use the bcrypt "$2y$" variant with cost 12 and be 60 characters long. crypt_r
// re-hashes a candidate using the stored hash as the setting, so it takes the same salt and cost.
// The correct password must reproduce the stored hash byte for byte, and the password with an
// extra character must not.
TEST(DemoDbSeed, StaffPasswordsAreBcryptCost12) {
    DemoDb db;
    const std::vector<std::pair<std::string, std::string>> cases = {{"LIB2026-00001", "tomewright-admin"},
                                                                    {"LIB2026-00002", "tomewright-librarian"}};
    for (const auto& [number, password] : cases) {
        const auto hash = db.text("SELECT password FROM users WHERE library_number = '" + number + "'");
        EXPECT_EQ(hash.substr(0, 7), "$2y$12$") << number;
        EXPECT_EQ(hash.size(), 60u) << number;
        // Each crypt_r call gets its own zero-initialised crypt_data, which is the state the
        // reentrant call expects.
        crypt_data data{};
        const char* good = crypt_r(password.c_str(), hash.c_str(), &data);
        ASSERT_NE(good, nullptr);
        EXPECT_EQ(std::string(good), hash) << number << " does not verify";
        crypt_data other{};
        const char* bad = crypt_r((password + "x").c_str(), hash.c_str(), &other);
        // crypt_r may return null on failure. A null result counts as a rejection here, just as a
        // different hash does.
        EXPECT_TRUE(bad == nullptr || std::string(bad) != hash) << number << " accepts a wrong password";
    }
    // The two staff hashes must differ from each other.
    EXPECT_NE(db.text("SELECT password FROM users WHERE id = 1"), db.text("SELECT password FROM users WHERE id = 2"));
}

// Each count is taken out of the 27 titles. All have author, ISBN and shelf, most have a call
// number, subject and cover, and none has a description.
TEST(DemoDbSeed, BooksAndCopies) {
    DemoDb db;
    const std::vector<std::pair<std::string, long long>> counts = {
        {"author IS NOT NULL AND isbn IS NOT NULL AND shelf_location IS NOT NULL", 27},
        {"call_number IS NOT NULL", 26},
        {"subject IS NOT NULL", 24},
        {"cover_url LIKE 'https://covers.openlibrary.org/%'", 25},
        {"description IS NULL", 27},
    };
    for (const auto& [where, count] : counts)
        EXPECT_EQ(db.number("SELECT count(*) FROM books WHERE " + where), count) << where;

    std::map<std::string, std::string> shelves;
    for (const auto& r : db.rows("SELECT shelf_location, count(*) FROM books GROUP BY 1")) shelves[*r[0]] = *r[1];
    // The shelf counts add up to 27: 8 + 5 + 5 + 3, plus six single-title shelves.
    const std::map<std::string, std::string> wanted = {{"Filipiniana Section", "8"},
                                                       {"Children's Section", "5"},
                                                       {"Fiction", "5"},
                                                       {"Science (Q)", "3"},
                                                       {"Agriculture (S)", "1"},
                                                       {"General Works (A)", "1"},
                                                       {"Geography & Anthropology (G)", "1"},
                                                       {"History (D)", "1"},
                                                       {"Philosophy & Religion (B)", "1"},
                                                       {"Social Sciences (H)", "1"}};
    EXPECT_EQ(shelves, wanted);

    // Each accession number is its copy id zero-padded to six digits, so id 7 gives "000007". All
    // 60 copies are also in service, with no recorded condition.
    EXPECT_EQ(db.number("SELECT count(*) FROM book_copies WHERE accession_number = printf('%06d', id) "
                        "AND withdrawn = 0 AND condition IS NULL"),
              60);
    // The copies per title range from 1 to 4. Together with the distinct count below, this means
    // every one of the 27 titles has at least one copy.
    EXPECT_EQ(db.text("SELECT min(n) || '-' || max(n) FROM (SELECT count(*) n FROM book_copies GROUP BY book_id)"),
              "1-4");
    EXPECT_EQ(db.number("SELECT count(DISTINCT book_id) FROM book_copies"), 27);
}

// Eleven of the 15 loans are still open. Their due dates lie a fixed number of days from the
// built-on day, where -5 means five days overdue and 0 means due that day.
TEST(DemoDbSeed, OpenLoansFollowTheDueDateSpread) {
    DemoDb db;
    // Days from the built-on date to each open loan's due date.
    EXPECT_EQ(db.column("SELECT CAST(julianday(substr(due_at, 1, 10)) - julianday('2026-10-29') AS INTEGER) "
                        "FROM loans WHERE returned_at IS NULL ORDER BY 1"),
              (std::vector<std::string>{"-5", "-2", "-1", "0", "1", "1", "2", "3", "4", "5", "6"}));
    // All 15 loans were checked out by user 1 at the same clock time, and every due_at falls at
    // midnight.
    EXPECT_EQ(db.number("SELECT count(*) FROM loans WHERE checked_out_by = 1 AND substr(borrowed_at, 12) = '10:15:00' "
                        "AND substr(due_at, 12) = '00:00:00'"),
              15);
    // Loan lengths are only 7 days or 10 days, and the next check shows that exactly one loan is
    // the 10-day exception.
    EXPECT_EQ(db.column("SELECT CAST(julianday(substr(due_at, 1, 10)) - julianday(substr(borrowed_at, 1, 10)) "
                        "AS INTEGER) n FROM loans GROUP BY n ORDER BY n"),
              (std::vector<std::string>{"7", "10"}));
    EXPECT_EQ(db.number("SELECT count(*) FROM loans WHERE julianday(substr(due_at, 1, 10)) - "
                        "julianday(substr(borrowed_at, 1, 10)) = 10"),
              1);
    // No loan was borrowed after the built-on day. The comparison works as plain text because
    // these columns hold fixed-width datetime strings.
    EXPECT_EQ(db.number("SELECT count(*) FROM loans WHERE borrowed_at > '2026-10-29 23:59:59'"), 0);
    // No copy is out twice, and loans point at patrons.
    EXPECT_EQ(db.number("SELECT count(*) FROM (SELECT book_copy_id FROM loans WHERE returned_at IS NULL "
                        "GROUP BY 1 HAVING count(*) > 1)"),
              0);
    // Every loan belongs to a patron, never to a staff account.
    EXPECT_EQ(db.number("SELECT count(*) FROM loans l JOIN users u ON u.id = l.user_id WHERE u.role <> 'patron'"), 0);
}

// There are four returned loans, all returned at the same clock time. Lateness is the return day
// minus the due day, and exactly two of the four are positive.
TEST(DemoDbSeed, ReturnedLoansAndTheirFines) {
    DemoDb db;
    const auto returned = db.rows(
        "SELECT id, CAST(julianday(substr(returned_at, 1, 10)) - julianday(substr(due_at, 1, 10)) AS INTEGER), "
        "substr(returned_at, 12) FROM loans WHERE returned_at IS NOT NULL ORDER BY id");
    ASSERT_EQ(returned.size(), 4u);
    std::map<std::string, long long> lateDays;
    for (const auto& r : returned) {
        EXPECT_EQ(*r[2], "15:30:00");
        if (std::stoll(*r[1]) > 0) lateDays[*r[0]] = std::stoll(*r[1]);
    }
    EXPECT_EQ(lateDays.size(), 2u);

    // fine_per_day is stored as text, so number() turns "5" into 5 for the amount check.
    const long long perDay = db.number("SELECT value FROM demo_meta WHERE key = 'fine_per_day'");
    const auto fines = db.rows(
        "SELECT loan_id, days_overdue, amount, status, f.user_id = l.user_id "
        "FROM fines f JOIN loans l ON l.id = f.loan_id ORDER BY days_overdue");
    ASSERT_EQ(fines.size(), 2u);
    std::vector<std::string> amounts;
    // Each fine must match a late return. Its days_overdue must equal that lateness, and its
    // amount must equal days times the daily rate, so 24 days at 5 gives 120. Each fine must also
    // be unpaid and owed by the borrower of its loan.
    for (const auto& f : fines) {
        EXPECT_EQ(lateDays.count(*f[0]), 1u) << "fine " << *f[0] << " is for a late return";
        EXPECT_EQ(std::stoll(*f[1]), lateDays[*f[0]]);
        EXPECT_DOUBLE_EQ(std::stod(*f[2]), static_cast<double>(std::stoll(*f[1]) * perDay));
        EXPECT_EQ(*f[3], "unpaid");
        EXPECT_EQ(*f[4], "1");
        // std::to_string of a double always prints six decimals, which is why the expected text
        // reads "5.000000".
        amounts.push_back(*f[1] + " days: " + std::to_string(std::stod(*f[2])));
    }
    EXPECT_EQ(amounts, (std::vector<std::string>{"1 days: 5.000000", "24 days: 120.000000"}));

    // Exactly one patron owes more than the borrowing block.
    EXPECT_EQ(
        db.number("SELECT count(*) FROM (SELECT user_id FROM fines WHERE status = 'unpaid' GROUP BY user_id "
                  "HAVING sum(amount) > (SELECT CAST(value AS REAL) FROM demo_meta WHERE key = 'max_unpaid_fine'))"),
        1);
    // The total is 5 + 120 = 125.
    EXPECT_DOUBLE_EQ(std::stod(db.text("SELECT sum(amount) FROM fines")), 125.0);
}

// All 39 e-books are holdings added by the admin, with one licence each, not lendable, not
// preview-only and with no loan period of their own.
TEST(DemoDbSeed, Ebooks) {
    DemoDb db;
    EXPECT_EQ(db.number("SELECT count(*) FROM ebooks WHERE is_holding = 1 AND added_by = 1 AND is_lendable = 0 "
                        "AND preview_only = 0 AND total_licenses = 1 AND loan_days IS NULL"),
              39);

    std::map<std::string, std::string> kinds;
    for (const auto& r : db.rows("SELECT source || ':' || material_type, count(*) FROM ebooks GROUP BY 1"))
        kinds[*r[0]] = *r[1];
    // There are 37 Open Library entries (10 + 10 + 7 + 10) and 2 uploads, which matches the 39
    // rows.
    EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"openlibrary:Children's", "10"},
                                                         {"openlibrary:Fiction", "10"},
                                                         {"openlibrary:Filipiniana", "7"},
                                                         {"openlibrary:General", "10"},
                                                         {"upload:Local History", "1"},
                                                         {"upload:Ordinances", "1"}}));

    // Every Open Library entry has a distinct external id and an archive identifier, and none has
    // a local file.
    EXPECT_EQ(db.number("SELECT count(DISTINCT external_id) FROM ebooks WHERE source = 'openlibrary' "
                        "AND ia_identifier IS NOT NULL AND file_path IS NULL"),
              37);
    // Of those entries, 27 have ids that begin with "OL" and a digit and end with "W". The others
    // use a different form.
    EXPECT_EQ(db.number("SELECT count(*) FROM ebooks WHERE source = 'openlibrary' AND external_id GLOB 'OL[0-9]*W'"),
              27);
    // Page counts, where known, lie between 40 and 572.
    EXPECT_EQ(db.number("SELECT count(*) FROM ebooks WHERE source = 'openlibrary' AND page_count IS NOT NULL "
                        "AND page_count NOT BETWEEN 40 AND 572"),
              0);

    const auto uploads = db.rows(
        "SELECT external_id, page_count, file_path, call_number, ia_identifier "
        "FROM ebooks WHERE source = 'upload'");
    ASSERT_EQ(uploads.size(), 2u);
    // Each upload has no external id, two pages, a file path under "ebooks/", a call number and no
    // archive identifier. value_or("") makes a NULL fail the comparison instead of throwing.
    for (const auto& u : uploads) {
        EXPECT_FALSE(u[0].has_value());
        EXPECT_EQ(u[1].value_or(""), "2");
        // rfind(prefix, 0) == 0 is a prefix test: it finds the prefix only at offset 0.
        EXPECT_EQ(u[2].value_or("").rfind("ebooks/", 0), 0u);
        EXPECT_TRUE(u[3] && !u[3]->empty());
        EXPECT_FALSE(u[4].has_value());
    }
    // Both uploads must have their bytes stored in ebook_files.
    EXPECT_EQ(db.number("SELECT count(*) FROM ebook_files f JOIN ebooks e ON e.id = f.ebook_id "
                        "WHERE e.source = 'upload'"),
              2);
}

// Offsets in the cross-reference table must land on their objects, or PDF
// readers fall back to repairing the file.
void expectWellFormedPdf(const std::string& pdf, const std::string& name) {
    // Failures inside this helper are labelled with the document name through the scoped trace.
    SCOPED_TRACE(name);
    ASSERT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
    ASSERT_GE(pdf.size(), 6u);
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    // The last startxref keyword is followed by the byte offset where the cross-reference table
    // begins.
    const auto marker = pdf.rfind("startxref\n");
    ASSERT_NE(marker, std::string::npos);
    const auto xrefAt = std::stoul(pdf.substr(marker + 10));
    ASSERT_EQ(pdf.compare(xrefAt, 5, "xref\n"), 0);
    std::size_t cursor = xrefAt + 5;
    const auto lineEnd = pdf.find('\n', cursor);
    // The subsection header is expected to read "0 N", so the object count is parsed from
    // character 2 onward.
    const auto header = pdf.substr(cursor, lineEnd - cursor);  // "0 N"
    const auto count = std::stoul(header.substr(2));
    cursor = lineEnd + 1;
    // Entry 0 is the free-list head. Every entry is exactly 20 bytes, so object i's entry starts
    // at cursor + 20 * i.
    ASSERT_EQ(pdf.compare(cursor, 20, "0000000000 65535 f \n"), 0);
    for (std::size_t object = 1; object < count; ++object) {
        const auto entry = pdf.substr(cursor + 20 * object, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n") << entry;
        // The first ten digits give the object's byte offset. For example, "0000000009 00000 n \n"
        // means "1 0 obj" must begin at byte 9.
        const auto offset = std::stoul(entry.substr(0, 10));
        const auto label = std::to_string(object) + " 0 obj";
        EXPECT_EQ(pdf.compare(offset, label.size(), label), 0) << "object " << object;
    }
    // The page tree must list the page objects 3 and 5 with a count of 2, matching the two-page
    // count stored for the uploads.
    EXPECT_NE(pdf.find("/Type /Pages /Kids [3 0 R 5 0 R] /Count 2"), std::string::npos);
    std::size_t pages = 0;
    // The trailing space in "/Type /Page " keeps the search from also counting the "/Type /Pages"
    // tree node.
    for (auto at = pdf.find("/Type /Page "); at != std::string::npos; at = pdf.find("/Type /Page ", at + 1)) ++pages;
    EXPECT_EQ(pages, 2u);
    // Each page's content stream draws text, and its declared length is exact.
    for (auto at = pdf.find("<< /Length "); at != std::string::npos; at = pdf.find("<< /Length ", at + 1)) {
        // The length follows the 11 characters of "<< /Length ". The data starts after "stream\n",
        // which is 7 characters, and "endstream" must sit exactly that many bytes later.
        const auto length = std::stoul(pdf.substr(at + 11));
        const auto start = pdf.find("stream\n", at) + 7;
        EXPECT_EQ(pdf.compare(start + length, 9, "endstream"), 0);
        const auto stream = pdf.substr(start, length);
        // ") Tj" is the text-show operator, so each stream must draw at least one string.
        EXPECT_NE(stream.find(") Tj"), std::string::npos);
    }
}

// The byte sizes are exact, and the data must be stored as a BLOB rather than TEXT.
TEST(DemoDbSeed, UploadedPdfsAreSmallRealDocuments) {
    DemoDb db;
    const std::map<std::string, std::size_t> sizes = {{"Ordinances", 1966}, {"Local History", 1746}};
    for (const auto& [kind, size] : sizes) {
        const auto rows = db.rows(
            "SELECT f.data, typeof(f.data) FROM ebook_files f JOIN ebooks e ON e.id = f.ebook_id "
            "WHERE e.material_type = '" +
            kind + "'");
        ASSERT_EQ(rows.size(), 1u) << kind;
        EXPECT_EQ(*rows[0][1], "blob");
        EXPECT_EQ(rows[0][0]->size(), size) << kind;
        expectWellFormedPdf(*rows[0][0], kind);
    }
}

// Shelf items, reading progress and bookmarks all belong to the lowest-id patron, which the user
// test shows is id 3.
TEST(DemoDbSeed, FirstPatronsShelfProgressAndBookmark) {
    DemoDb db;
    const std::string first = "(SELECT min(id) FROM users WHERE role = 'patron')";
    for (const char* table : {"shelf_items", "reading_progress", "bookmarks"})
        EXPECT_EQ(db.number(std::string("SELECT count(*) FROM ") + table + " WHERE user_id <> " + first), 0) << table;
    // Progress sits on pages 12, 4 and 1, last opened on the built-on day and the two days before
    // it.
    EXPECT_EQ(db.column("SELECT page || ' ' || substr(last_opened_at, 1, 10) FROM reading_progress ORDER BY page DESC"),
              (std::vector<std::string>{"12 2026-10-29", "4 2026-10-28", "1 2026-10-27"}));
    // Pages are 0-based and inside the e-book when its length is known.
    EXPECT_EQ(db.number("SELECT count(*) FROM reading_progress p JOIN ebooks e ON e.id = p.ebook_id "
                        "WHERE e.page_count IS NOT NULL AND p.page >= e.page_count"),
              0);
    EXPECT_EQ(db.number("SELECT count(*) FROM bookmarks b JOIN ebooks e ON e.id = b.ebook_id "
                        "WHERE e.page_count IS NOT NULL AND b.page >= e.page_count"),
              0);
}

// The e-book with id k at or below 15 gets 17 − k sessions, so id 1 has 16 and id 15 has 2, while
// each later e-book has 1. The total is (16 + 2) × 15 / 2 + 24 = 159, which is the seeded row
// count.
TEST(DemoDbSeed, ReadingSessionsRankTheEbooks) {
    DemoDb db;
    const auto counts = db.rows(
        "SELECT e.id, count(s.id) FROM ebooks e LEFT JOIN reading_sessions s "
        "ON s.ebook_id = e.id GROUP BY e.id ORDER BY e.id");
    ASSERT_EQ(counts.size(), 39u);
    for (const auto& r : counts) {
        const long long k = std::stoll(*r[0]);
        EXPECT_EQ(std::stoll(*r[1]), k <= 15 ? 17 - k : 1) << "e-book " << k;
    }
    EXPECT_EQ(db.column("SELECT substr(created_at, 1, 10) FROM reading_sessions GROUP BY 1 ORDER BY 1"),
              (std::vector<std::string>{"2026-10-01", "2026-10-02"}));
    // Sessions come from nine distinct patrons, which is every patron in the seed.
    EXPECT_EQ(db.number("SELECT count(DISTINCT s.user_id) FROM reading_sessions s JOIN users u ON u.id = s.user_id "
                        "WHERE u.role = 'patron'"),
              9);
    // IS NOT compares NULLs as values, so a NULL on just one side also counts as a mismatch.
    EXPECT_EQ(db.number("SELECT count(*) FROM reading_sessions WHERE updated_at IS NOT created_at"), 0);
}

// The first-start shift rewrites these columns with datetime(); values that
// already have that form come back unchanged apart from the day.
TEST(DemoDbSeed, ShiftedColumnsHoldSqliteDatetimes) {
    // These are the columns rewritten by the first-start date shift.
    const std::vector<std::pair<std::string, std::vector<std::string>>> shifted = {
        {"loans", {"borrowed_at", "due_at", "returned_at", "created_at", "updated_at"}},
        {"reading_progress", {"last_opened_at", "created_at", "updated_at"}},
        {"reading_sessions", {"created_at", "updated_at"}},
        {"bookmarks", {"created_at", "updated_at"}},
        {"shelf_items", {"created_at", "updated_at"}},
        {"ebooks", {"created_at", "updated_at"}},
        {"books", {"created_at", "updated_at"}},
        {"book_copies", {"created_at", "updated_at"}},
        {"users", {"created_at", "updated_at"}},
        {"fines", {"created_at", "updated_at"}},
    };
    DemoDb db;
    for (const auto& [table, columns] : shifted)
        for (const auto& column : columns) {
            // A value passes only if datetime() returns it unchanged. A date-only value such as a
            // plain day would fail because datetime() appends 00:00:00. NULLs are excluded by the
            // second condition.
            EXPECT_EQ(db.number("SELECT count(*) FROM " + table + " WHERE " + column + " IS NOT datetime(" + column +
                                ") AND " + column + " IS NOT NULL"),
                      0)
                << table << "." << column;
            // Open loans fall due after the built-on day, so due_at skips the upper-bound check
            // that every other column must meet.
            if (column == "due_at") continue;  // due dates run on past the built-on day
            EXPECT_EQ(db.number("SELECT count(*) FROM " + table + " WHERE " + column + " > '2026-10-29 23:59:59'"), 0)
                << table << "." << column << " lies after the built-on date";
        }
}

// Each case runs against a fresh DemoDb, so one case's deletes or insert cannot change what the
// next case observes.
TEST(DemoDbSeed, DeleteRulesHoldOnTheSeed) {
    struct Case {
        std::string statement;
        bool refused;
        std::string afterwards;
        long long expected;
    };
    // User 3 has loans, and loans.user_id is RESTRICT. A lent copy is blocked by
    // loans.book_copy_id. Deleting user 1 sets the references in all 15 loans and all 39 e-books
    // to NULL. Deleting e-book 1 cascades its 16 sessions. Deleting a title cascades to its
    // copies, which a lent copy refuses. A second fine for a loan breaks fines_loan_id_unique.
    const std::vector<Case> cases = {
        // A patron with print loans cannot go.
        {"DELETE FROM users WHERE id = 3", true, "SELECT count(*) FROM users WHERE id = 3", 1},
        // A copy that was lent cannot go either.
        {"DELETE FROM book_copies WHERE id = (SELECT book_copy_id FROM loans LIMIT 1)", true,
         "SELECT count(*) FROM book_copies", 60},
        // The admin's own references are cleared, not deleted.
        {"DELETE FROM users WHERE id = 1", false, "SELECT count(*) FROM loans WHERE checked_out_by IS NULL", 15},
        {"DELETE FROM users WHERE id = 1", false, "SELECT count(*) FROM ebooks WHERE added_by IS NULL", 39},
        // An e-book takes its reading rows with it.
        {"DELETE FROM ebooks WHERE id = 1", false, "SELECT count(*) FROM reading_sessions", 159 - 16},
        // A title with a lent copy stays; one whose copies were never lent goes with its copies.
        {"DELETE FROM books WHERE id = (SELECT c.book_id FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
         "LIMIT 1)",
         true, "SELECT count(*) FROM books", 27},
        {"DELETE FROM books WHERE id = (SELECT min(id) FROM books WHERE id NOT IN "
         "(SELECT c.book_id FROM loans l JOIN book_copies c ON c.id = l.book_copy_id))",
         false, "SELECT count(*) FROM book_copies c LEFT JOIN books b ON b.id = c.book_id WHERE b.id IS NULL", 0},
        // A second fine for a loan is refused.
        {"INSERT INTO fines (loan_id, user_id, amount, days_overdue) SELECT loan_id, user_id, 1, 1 FROM fines LIMIT 1",
         true, "SELECT count(*) FROM fines", 2},
    };
    for (const auto& c : cases) {
        DemoDb db;
        const auto error = db.tryExec(c.statement);
        // A non-empty engine message counts as a refusal. The follow-up count then confirms that
        // the refused statement changed nothing, or shows what the accepted one did.
        EXPECT_EQ(!error.empty(), c.refused) << c.statement << ": " << error;
        EXPECT_EQ(db.number(c.afterwards), c.expected) << c.statement;
    }
}

}  // namespace
