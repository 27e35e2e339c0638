#include "service/store/local_db.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <system_error>

#include "service/core/dates.h"

namespace tomewright {
namespace fs = std::filesystem;

namespace {

// Raised by open when there is neither a stored file nor an image to seed from.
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

// A null handle means sqlite3_open_v2 could not even allocate a connection, hence the fixed
// out-of-memory text.
[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    throw SqlError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

// Yields "" when demo_meta or its 'schema' row is missing or the value is NULL: a failed prepare
// or a step without a row leaves version empty, and sqlite3_finalize accepts a null statement.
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
    // Opening a file reads nothing yet; the count over sqlite_master forces SQLite to read the
    // header, so a file that is not a database fails here and the result stays nullopt.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK) {
        result = schemaVersion(db);
        // Fold any write-ahead log into the file so that a backup made by renaming is complete.
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    }
    // Reached on every path; sqlite3_close accepts a null handle and one whose open failed.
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
    // This rename throws on failure, so open stops instead of seeding over a store it could not
    // move; the side files below are renamed with error codes and skipped quietly on failure.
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

// Writes the seed image to a temporary file, flushes it and renames it into place, so a crash
// never leaves half a database behind.
void writeSeed(const fs::path& file, std::string_view image) {
    fs::path tmp = file;
    tmp += ".seeding";
    std::FILE* out = std::fopen(tmp.c_str(), "wb");
    if (!out) throw std::runtime_error("Could not write the local database at " + tmp.string());
    bool ok = std::fwrite(image.data(), 1, image.size(), out) == image.size() && std::fflush(out) == 0 &&
              ::fsync(fileno(out)) == 0;
    // fclose runs even after a failed write, and its own failure also counts.
    ok = std::fclose(out) == 0 && ok;
    if (!ok) throw std::runtime_error("Could not write the local database at " + tmp.string());
    fs::rename(tmp, file);
}

}  // namespace

std::string LocalDb::schemaVersionOf(std::string_view image) {
    if (image.empty()) return "";
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "";
    }
    // The image is copied into SQLite-allocated memory because FREEONCLOSE has SQLite release the
    // buffer with sqlite3_free when the connection closes.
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

std::unique_ptr<LocalDb> LocalDb::open(const fs::path& dataDir, std::string_view demoImage, const Clock& clock) {
    fs::create_directories(dataDir);
    const fs::path file = dataDir / kFileName;
    const bool stored = fs::exists(file);
    if (!stored && demoImage.empty()) throw std::runtime_error(kDemoMissing);

    // Cases: no stored file seeds; a stored file with an image is checked and moved aside when
    // unreadable or of another version; a stored file with an empty image is opened as is,
    // unchecked.
    bool fresh = !stored;
    if (stored && !demoImage.empty()) {
        auto version = storedSchemaVersion(file);
        if (!version) {
            moveAside(file, "unreadable");
            fresh = true;
        } else if (*version != schemaVersionOf(demoImage)) {
            // E.g. a store at version "3" against an image at "4" is kept as
            // ".schema-3-<stamp>.bak".
            moveAside(file, "schema-" + (version->empty() ? std::string("unknown") : *version));
            fresh = true;
        }
    }
    if (fresh) writeSeed(file, demoImage);

    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        // A failed open can still return a handle that carries the error; it is read, then closed.
        std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw SqlError("Could not open the local database: " + msg);
    }
    std::unique_ptr<LocalDb> db(new LocalDb(raw, file));
    // WAL lets readers run beside the writer, FULL syncs each commit, foreign keys must be
    // switched on for every connection, and busy_timeout waits up to 5000 ms for another
    // connection's lock before failing.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = FULL");
    db->exec("PRAGMA foreign_keys = ON");
    db->exec("PRAGMA busy_timeout = 5000");
    // The shared layout lacks two indexes the service leans on, so it adds them to each store it
    // opens (the file stays an ordinary copy of the layout otherwise). Availability counts look
    // copies up by their title on every desk and catalogue request.
    db->exec("CREATE INDEX IF NOT EXISTS book_copies_book_id_index ON book_copies (book_id)");
    // The catalogue is listed in title order, page by page.
    db->exec("CREATE INDEX IF NOT EXISTS books_title_index ON books (title)");
    db->ensureCatalogueSearchIndex();
    db->fresh_ = fresh;
    if (fresh) db->bringDemoDatesForward(clock);
    return db;
}

// A trigram full-text index over the searched book columns answers "contains" searches without
// reading every title; triggers keep it in step with `books`, whoever writes there.
void LocalDb::ensureCatalogueSearchIndex() {
    // Checked first so later opens skip the build; creating, filling and adding triggers in one
    // transaction means a failure leaves no half-built table that this check would take as
    // finished.
    if (!value("SELECT 1 FROM sqlite_master WHERE name = 'books_search'").is_null()) return;
    transaction([&] {
        exec("CREATE VIRTUAL TABLE books_search USING fts5(title, author, subject, call_number, isbn, "
             "tokenize = 'trigram')");
        // Entries take books.id as rowid so the triggers can find them again by old.id.
        exec("INSERT INTO books_search (rowid, title, author, subject, call_number, isbn) "
             "SELECT id, title, author, subject, call_number, isbn FROM books");
        exec("CREATE TRIGGER books_search_insert AFTER INSERT ON books BEGIN "
             "INSERT INTO books_search (rowid, title, author, subject, call_number, isbn) "
             "VALUES (new.id, new.title, new.author, new.subject, new.call_number, new.isbn); END");
        exec("CREATE TRIGGER books_search_update AFTER UPDATE ON books BEGIN "
             "UPDATE books_search SET title = new.title, author = new.author, subject = new.subject, "
             "call_number = new.call_number, isbn = new.isbn WHERE rowid = old.id; END");
        exec("CREATE TRIGGER books_search_delete AFTER DELETE ON books BEGIN "
             "DELETE FROM books_search WHERE rowid = old.id; END");
    });
}

void LocalDb::reset(const fs::path& dataDir) {
    const fs::path file = dataDir / kFileName;
    // Errors are ignored, so files that are absent are simply skipped; "-journal" covers
    // rollback-journal mode.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path p = file;
        p += suffix;
        std::error_code ec;
        fs::remove(p, ec);
    }
}

LocalDb::LocalDb(sqlite3* db, fs::path file) : db_(db), file_(std::move(file)) {}

LocalDb::~LocalDb() {
    // Statements are finalized before close, which would otherwise refuse to close the connection;
    // the passive checkpoint folds in what it can without waiting.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

// Bypasses the statement cache and binds nothing, so it can run several statements; sqlite3_exec
// stops at the first error, whose own message is preferred.
void LocalDb::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw SqlError(msg);
    }
}

void LocalDb::rollbackQuietly() {
    // With autocommit back on, SQLite has already ended the transaction (some errors roll back by
    // themselves), and a second ROLLBACK would fail; the result is ignored so the original
    // exception is what propagates.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void LocalDb::rollbackTo(const std::string& savepoint) {
    // ROLLBACK TO undoes the savepoint's work but leaves it open; RELEASE then removes it so the
    // outer transaction carries on.
    const std::string sql = "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint;
    sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

bool LocalDb::inTransaction() const { return !sqlite3_get_autocommit(db_); }

sqlite3_stmt* LocalDb::prepare(std::string_view sql) {
    // Statements are kept prepared: the same few hundred SQL texts run on every request.
    std::string key(sql);
    // The cache key is the full SQL text; a cached statement was reset by its last user, so it
    // starts again from the first row.
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
        fail(db_, "SQL error");
    // Text holding only whitespace or comments compiles without error to no statement; text after
    // the first statement is ignored, which is why multi-statement text goes through exec.
    if (!stmt) throw SqlError("SQL error: empty statement");
    statements_.emplace(std::move(key), stmt);
    return stmt;
}

void LocalDb::bind(sqlite3_stmt* stmt, const Params& params) {
    // Fewer params than placeholders is allowed; more raises before anything is bound.
    int expected = sqlite3_bind_parameter_count(stmt);
    if (static_cast<int>(params.size()) > expected) throw SqlError("SQL error: too many parameters");
    for (int i = 0; i < static_cast<int>(params.size()); ++i) {
        const Json& v = params[i];
        int rc;
        // E.g. {5, true, "x", nullptr} binds 5, 1, 'x' and NULL.
        if (v.is_null()) rc = sqlite3_bind_null(stmt, i + 1);
        else if (v.is_boolean()) rc = sqlite3_bind_int64(stmt, i + 1, v.get<bool>() ? 1 : 0);
        else if (v.is_number_integer()) rc = sqlite3_bind_int64(stmt, i + 1, v.get<int64_t>());
        else if (v.is_number()) rc = sqlite3_bind_double(stmt, i + 1, v.get<double>());
        else if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (v.is_binary()) {
            const auto& b = v.get_binary();
            rc = sqlite3_bind_blob64(stmt, i + 1, b.data(), b.size(), SQLITE_TRANSIENT);
        } else {
            // Objects and arrays bind as their JSON text; SQLITE_TRANSIENT makes SQLite copy it,
            // needed because s dies at the end of this block.
            std::string s = v.dump();
            rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) fail(db_, "SQL bind error");
    }
    // Placeholders past the given params are set to NULL, so {7} on a two-placeholder statement
    // binds 7 and NULL.
    for (int i = static_cast<int>(params.size()); i < expected; ++i) sqlite3_bind_null(stmt, i + 1);
}

namespace {

// Runs on scope exit, including when fail throws, so a cached statement never stays mid-step
// holding its read, and no earlier binding, such as a large blob copy, stays held.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

Json columnValue(sqlite3_stmt* stmt, int i) {
    // The type follows the value stored in this row, not the column's declared type; NULL and
    // anything else become JSON null.
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT:
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                               static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
        case SQLITE_BLOB: {
            // A zero-length blob may come back as a null pointer; with n = 0 the vector is simply
            // empty.
            auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt, i));
            int n = sqlite3_column_bytes(stmt, i);
            return Json::binary(std::vector<uint8_t>(p, p + n));
        }
        default: return nullptr;
    }
}

Row readRow(sqlite3_stmt* stmt) {
    Row row = Json::object();
    int n = sqlite3_column_count(stmt);
    // Equal names collide: "SELECT a.id, b.id" yields one "id" key holding the later column, so
    // queries alias such columns.
    for (int i = 0; i < n; ++i) row[sqlite3_column_name(stmt, i)] = columnValue(stmt, i);
    return row;
}

}  // namespace

// Every row is read before returning; a step error throws and the guard still resets the
// statement.
std::vector<Row> LocalDb::all(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    std::vector<Row> rows;
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) rows.push_back(readRow(stmt));
        else if (rc == SQLITE_DONE) break;
        else fail(db_, "SQL error");
    }
    return rows;
}

Row LocalDb::get(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    // Only the first row is read; the guard's reset discards the rest.
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return readRow(stmt);
    if (rc != SQLITE_DONE) fail(db_, "SQL error");
    return nullptr;
}

Json LocalDb::value(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    int rc = sqlite3_step(stmt);
    // A first column holding NULL also returns null, indistinguishable from no row.
    if (rc == SQLITE_ROW) return columnValue(stmt, 0);
    if (rc != SQLITE_DONE) fail(db_, "SQL error");
    return nullptr;
}

RunResult LocalDb::run(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    int rc;
    // Rows that a statement returns are stepped through and dropped; changes and last id are
    // connection-wide, so after an UPDATE lastId still holds an earlier insert's id.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(db_, "SQL error");
    return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

std::optional<std::string> LocalDb::fileBytes(int64_t ebookId) {
    Json v = value("SELECT data FROM ebook_files WHERE ebook_id = ?", {ebookId});
    // BLOB or text values are accepted; no row or NULL gives nullopt.
    if (v.is_binary()) return std::string(v.get_binary().begin(), v.get_binary().end());
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

void LocalDb::saveFile(int64_t ebookId, std::string_view bytes) {
    // OR REPLACE overwrites the e-book's existing file row.
    run("INSERT OR REPLACE INTO ebook_files (ebook_id, data) VALUES (?, ?)",
        {ebookId, Json::binary(std::vector<uint8_t>(bytes.begin(), bytes.end()))});
}

void LocalDb::bringDemoDatesForward(const Clock& clock) {
    Json builtOn = value("SELECT value FROM demo_meta WHERE key = 'built_on'");
    if (!builtOn.is_string()) return;
    const std::string today = localDate(clock.now());
    auto days = daysBetweenDates(builtOn.get<std::string>(), today);
    // No shift when built_on is not text, the dates cannot be compared, or the seed is from today
    // or later.
    if (!days || *days <= 0) return;
    // E.g. a seed built 30 days ago gives "+30 days", bound once per shifted column.
    const std::string modifier = "+" + std::to_string(*days) + " days";
    transaction([&] {
        for (const auto& [table, columns] : kShiftedColumns) {
            std::string sql = std::string("UPDATE ") + table + " SET ";
            Params params;
            std::string_view rest = columns;
            bool first = true;
            while (!rest.empty()) {
                auto comma = rest.find(',');
                std::string col(rest.substr(0, comma));
                rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
                // Each column gets "col = CASE WHEN col IS NULL THEN NULL ELSE datetime(col, ?)
                // END"; datetime() writes every shifted value back in its 'YYYY-MM-DD HH:MM:SS'
                // form.
                sql += (first ? "" : ", ") + col + " = CASE WHEN " + col + " IS NULL THEN NULL ELSE datetime(" + col +
                       ", ?) END";
                params.push_back(modifier);
                first = false;
            }
            run(sql, params);
        }
        // Recorded in the same transaction as the shift, so both commit together and a later call
        // on the same day finds zero days.
        run("UPDATE demo_meta SET value = ? WHERE key = 'built_on'", {today});
    });
}

// PASSIVE copies what it can without waiting on readers or writers; its result is ignored.
void LocalDb::checkpoint() { sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }

}  // namespace tomewright
