#include "service/store/library_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

#include "service/core/clock.h"
#include "service/core/dates.h"

namespace tomewright::store {
namespace fs = std::filesystem;

namespace {

const char* const kDemoMissing = "The demo database is missing from this app build.";

// Columns that the first-start shift moves forward, per table.
const std::pair<const char*, const char*> kShiftedColumns[] = {
    {"loans", "borrowed_at,due_at,returned_at,created_at,updated_at"},
    {"reading_progress", "last_opened_at,created_at,updated_at"},
    {"reading_sessions", "created_at,updated_at"},
    {"bookmarks", "created_at,updated_at"},
    {"shelf_items", "created_at,updated_at"},
    {"ebooks", "created_at,updated_at"},
    {"books", "created_at,updated_at"},
    {"book_copies", "created_at,updated_at"},
    {"users", "created_at,updated_at"},
};

std::string schemaVersion(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    std::string version;
    if (sqlite3_prepare_v2(db, "SELECT value FROM demo_meta WHERE key = 'schema'", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        if (auto* t = sqlite3_column_text(stmt, 0)) version = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(stmt);
    return version;
}

// Reads the schema version of a stored file; nullopt when the file cannot be read as a database.
std::optional<std::string> storedSchemaVersion(const fs::path& file) {
    sqlite3* db = nullptr;
    std::optional<std::string> result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        result = schemaVersion(db);
        // Fold any write-ahead log into the file so that a backup made by renaming is complete.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
    return result;
}

void moveAside(const fs::path& file, const std::string& reason) {
    std::string stamp = localTimestamp(std::chrono::system_clock::now());
    for (char& c : stamp)
        if (c == ' ' || c == ':') c = '-';
    fs::path backup = file;
    backup += "." + reason + "-" + stamp + ".bak";
    for (int n = 2; fs::exists(backup); ++n) {
        backup = file;
        backup += "." + reason + "-" + stamp + "-" + std::to_string(n) + ".bak";
    }
    fs::rename(file, backup);
    for (const char* suffix : {"-wal", "-shm"}) {
        std::error_code ec;
        fs::path side = file;
        side += suffix;
        if (fs::exists(side, ec)) {
            fs::path sideBackup = backup;
            sideBackup += suffix;
            fs::rename(side, sideBackup, ec);
        }
    }
}

void writeFile(const fs::path& file, std::string_view bytes) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) throw std::runtime_error("Could not write the local database at " + file.string());
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0 &&
              ::fsync(fileno(out)) == 0;
    ok = std::fclose(out) == 0 && ok;
    if (!ok) throw std::runtime_error("Could not write the local database at " + file.string());
}

void removeWithSideFiles(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path p = file;
        p += suffix;
        std::error_code ec;
        fs::remove(p, ec);
    }
}

void syncFolder(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void bringDemoDatesForward(Database& db, const Clock& clock);

// Makes a complete store beside `file` (the seed with its dates moved forward, the write-ahead
// log folded in) and renames it into place: either the old state or a finished store is there.
void seed(const fs::path& file, std::string_view image, const Clock& clock) {
    fs::path side = file;
    side += ".seeding";
    removeWithSideFiles(side);
    writeFile(side, image);
    {
        std::unique_ptr<Database> db = Database::open(side);
        bringDemoDatesForward(*db, clock);
        db->exec("PRAGMA wal_checkpoint(TRUNCATE)");
        db->exec("PRAGMA journal_mode = DELETE");
    }
    removeWithSideFiles(file);
    fs::rename(side, file);
    syncFolder(file.parent_path());
}

// A trigram full-text index over the searched book columns answers "contains" searches without
// reading every title; triggers keep it in step with `books`, whoever writes there.
void ensureCatalogueSearchIndex(Database& db) {
    if (!db.value("SELECT 1 FROM sqlite_master WHERE name = 'books_search'").is_null()) return;
    db.transaction([&] {
        db.exec(
            "CREATE VIRTUAL TABLE books_search USING fts5(title, author, subject, call_number, isbn, "
            "tokenize = 'trigram')");
        db.exec(
            "INSERT INTO books_search (rowid, title, author, subject, call_number, isbn) "
            "SELECT id, title, author, subject, call_number, isbn FROM books");
        db.exec(
            "CREATE TRIGGER books_search_insert AFTER INSERT ON books BEGIN "
            "INSERT INTO books_search (rowid, title, author, subject, call_number, isbn) "
            "VALUES (new.id, new.title, new.author, new.subject, new.call_number, new.isbn); END");
        db.exec(
            "CREATE TRIGGER books_search_update AFTER UPDATE ON books BEGIN "
            "UPDATE books_search SET title = new.title, author = new.author, subject = new.subject, "
            "call_number = new.call_number, isbn = new.isbn WHERE rowid = old.id; END");
        db.exec(
            "CREATE TRIGGER books_search_delete AFTER DELETE ON books BEGIN "
            "DELETE FROM books_search WHERE rowid = old.id; END");
    });
}

// The dashboard and the reports count and list by date ranges and over open loans; without these
// each figure reads a whole table (a million loans in a large library). Each index also carries the
// columns its queries read, so that they are answered from the index alone.
void ensureReportingIndexes(Database& db) {
    // Loans borrowed in a period, with what the rankings join on (copy and borrower).
    db.exec("CREATE INDEX IF NOT EXISTS loans_borrowed_at_index ON loans (borrowed_at, book_copy_id, user_id)");
    db.exec("CREATE INDEX IF NOT EXISTS loans_returned_at_index ON loans (returned_at)");
    // Open loans are a few percent of all: counted and listed by due date from this index.
    db.exec(
        "CREATE INDEX IF NOT EXISTS loans_open_due_at_index ON loans (due_at, book_copy_id, user_id) "
        "WHERE returned_at IS NULL");
    db.exec(
        "CREATE INDEX IF NOT EXISTS reading_sessions_created_at_index ON reading_sessions (created_at, ebook_id, "
        "user_id)");
    db.exec("CREATE INDEX IF NOT EXISTS ebook_loans_borrowed_at_index ON ebook_loans (borrowed_at)");
    db.exec("CREATE INDEX IF NOT EXISTS fines_status_paid_at_index ON fines (status, paid_at, amount)");
    db.exec("CREATE INDEX IF NOT EXISTS reservations_created_at_index ON reservations (created_at)");
    // Patrons by name (the patron list) and the active ones counted.
    db.exec("CREATE INDEX IF NOT EXISTS users_role_name_index ON users (role, name, is_active)");
    db.exec("CREATE INDEX IF NOT EXISTS users_role_created_at_index ON users (role, created_at)");
    // Withdrawn copies are few: counted apart from all copies, which SQLite counts without reading rows.
    db.exec("CREATE INDEX IF NOT EXISTS book_copies_withdrawn_index ON book_copies (book_id) WHERE withdrawn <> 0");
    // The inventory lists every title with its call number in title order.
    db.exec("CREATE INDEX IF NOT EXISTS books_title_call_number_index ON books (title, call_number)");
}

// Moves the seed's dates forward so that they refer to today.
void bringDemoDatesForward(Database& db, const Clock& clock) {
    Json builtOn = db.value("SELECT value FROM demo_meta WHERE key = 'built_on'");
    if (!builtOn.is_string()) return;
    const std::string today = localDate(clock.now());
    auto days = daysBetweenDates(builtOn.get<std::string>(), today);
    if (!days || *days <= 0) return;
    const std::string modifier = "+" + std::to_string(*days) + " days";
    db.transaction([&] {
        for (const auto& [table, columns] : kShiftedColumns) {
            std::string sql = std::string("UPDATE ") + table + " SET ";
            Params params;
            std::string_view rest = columns;
            bool first = true;
            while (!rest.empty()) {
                auto comma = rest.find(',');
                std::string col(rest.substr(0, comma));
                rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
                sql += (first ? "" : ", ") + col + " = CASE WHEN " + col + " IS NULL THEN NULL ELSE datetime(" + col +
                       ", ?) END";
                params.push_back(modifier);
                first = false;
            }
            db.run(sql, params);
        }
        db.run("UPDATE demo_meta SET value = ? WHERE key = 'built_on'", {today});
    });
}

}  // namespace

std::string schemaVersionOf(std::string_view image) {
    if (image.empty()) return "";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "";
    }
    auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
    std::memcpy(copy, image.data(), image.size());
    std::string version;
    if (sqlite3_deserialize(db, "main", copy, static_cast<sqlite3_int64>(image.size()),
                            static_cast<sqlite3_int64>(image.size()),
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY) == SQLITE_OK)
        version = schemaVersion(db);
    sqlite3_close(db);
    return version;
}

OpenedStore open(const fs::path& dataDir, std::string_view demoImage, const Clock& clock) {
    fs::create_directories(dataDir);
    const fs::path file = dataDir / kFileName;
    const bool stored = fs::exists(file);
    if (!stored && demoImage.empty()) throw std::runtime_error(kDemoMissing);

    bool fresh = !stored;
    if (stored && !demoImage.empty()) {
        auto version = storedSchemaVersion(file);
        if (!version) {
            moveAside(file, "unreadable");
            fresh = true;
        } else if (*version != schemaVersionOf(demoImage)) {
            moveAside(file, "schema-" + (version->empty() ? std::string("unknown") : *version));
            fresh = true;
        }
    }
    if (fresh) seed(file, demoImage, clock);

    OpenedStore opened{Database::open(file), fresh};
    Database& db = *opened.db;
    // Reports join hundreds of thousands of rows to their titles and patrons; SQLite's default
    // page cache (2 MB) would fetch most of those pages from the file again on each request. The
    // cache only grows as pages are read, so a small library keeps a small one.
    db.exec("PRAGMA cache_size = -65536");
    // The shared layout lacks two indexes the service leans on, so it adds them to each store it
    // opens (the file stays an ordinary copy of the layout otherwise). Availability counts look
    // copies up by their title on every desk and catalogue request.
    db.exec("CREATE INDEX IF NOT EXISTS book_copies_book_id_index ON book_copies (book_id)");
    // The catalogue is listed in title order, page by page.
    db.exec("CREATE INDEX IF NOT EXISTS books_title_index ON books (title)");
    ensureReportingIndexes(db);
    // The e-book holdings are listed in title order, page by page.
    db.exec("CREATE INDEX IF NOT EXISTS ebooks_is_holding_title_index ON ebooks (is_holding, title)");
    // The lending upkeep looks for open e-book loans whose time is up, every minute.
    db.exec("CREATE INDEX IF NOT EXISTS ebook_loans_returned_at_due_at_index ON ebook_loans (returned_at, due_at)");
    ensureCatalogueSearchIndex(db);
    return opened;
}

void reset(const fs::path& dataDir) { removeWithSideFiles(dataDir / kFileName); }

std::optional<std::string> ebookFileBytes(Database& db, int64_t ebookId) {
    Json v = db.value("SELECT data FROM ebook_files WHERE ebook_id = ?", {ebookId});
    if (v.is_binary()) return std::string(v.get_binary().begin(), v.get_binary().end());
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

void saveEbookFile(Database& db, int64_t ebookId, std::string_view bytes) {
    // The row is made with a value of the right size first, then filled in place: binding the
    // bytes as a parameter would make SQLite copy the whole file into one record buffer.
    db.transaction([&] {
        db.run("INSERT OR REPLACE INTO ebook_files (ebook_id, data) VALUES (?, zeroblob(?))",
               {ebookId, static_cast<int64_t>(bytes.size())});
        db.writeBlob(kEbookFilesTable, kEbookFilesColumn, ebookId, bytes);
    });
}

// ebook_files is keyed by an integer primary key, so the e-book id is the row id blob I/O wants.
std::optional<int64_t> ebookFileSize(Database& db, int64_t ebookId) {
    return db.blobSize(kEbookFilesTable, kEbookFilesColumn, ebookId);
}

}  // namespace tomewright::store
