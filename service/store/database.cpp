#include "service/store/database.h"

#include <sqlite3.h>

#include <algorithm>

namespace tomewright {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
    // Masking with `& 0xFF` turns an extended SQLite result code into its primary code.
    throw SqlError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"), db ? sqlite3_errcode(db) & 0xFF : 0);
}

}  // namespace

std::unique_ptr<Database> Database::open(const fs::path& file) {
    sqlite3* raw = nullptr;
    // FULLMUTEX opens the connection in serialized mode, so SQLite locks around each call on it.
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = raw ? sqlite3_errmsg(raw) : "out of memory";
        sqlite3_close(raw);
        throw SqlError("Could not open the local database: " + msg);
    }
    std::unique_ptr<Database> db(new Database(raw, file));
    // WAL mode lets readers on other connections, such as the `BlobReader`, run beside the writer.
    db->exec("PRAGMA journal_mode = WAL");
    db->exec("PRAGMA synchronous = FULL");
    // The foreign-key setting is per connection in SQLite, so it has to be set on every open.
    db->exec("PRAGMA foreign_keys = ON");
    db->exec("PRAGMA busy_timeout = 5000");
    return db;
}

// Opens like a writer, then `query_only` makes SQLite refuse any statement that would change the
// database.
std::unique_ptr<Database> Database::openReader(const fs::path& file) {
    std::unique_ptr<Database> db = open(file);
    db->exec("PRAGMA query_only = 1");
    return db;
}

Database::Database(sqlite3* db, fs::path file) : db_(db), file_(std::move(file)) {}

Database::~Database() {
    // Cached statements must be finalized before closing; otherwise `sqlite3_close` returns
    // `SQLITE_BUSY` and leaves the connection open.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_exec(db_, "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

void Database::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        // Prefers the message `sqlite3_exec` returned, falling back to the connection's last
        // error.
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        throw SqlError(msg, sqlite3_errcode(db_) & 0xFF);
    }
}

void Database::rollbackQuietly() {
    // Rolls back only when a transaction is open, so the call never raises "no transaction is
    // active". Errors are ignored.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::rollbackTo(const std::string& savepoint) {
    // ROLLBACK TO undoes the work but keeps the savepoint on the stack, so RELEASE follows it. The
    // name is spliced into the SQL text and must be a plain identifier.
    const std::string sql = "ROLLBACK TO " + savepoint + "; RELEASE " + savepoint;
    sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

bool Database::inTransaction() const { return !sqlite3_get_autocommit(db_); }

sqlite3_stmt* Database::prepare(std::string_view sql) {
    // Statements are kept prepared: the same few hundred SQL texts run on every request.
    std::string key(sql);
    // One SQL text maps to one statement object, so two callers cannot step the same text at the
    // same time.
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) !=
        SQLITE_OK)
        fail(db_, "SQL error");
    // A text that is only whitespace or comments prepares to a null statement. It is refused here
    // and never cached.
    if (!stmt) throw SqlError("SQL error: empty statement");
    statements_.emplace(std::move(key), stmt);
    return stmt;
}

// Converts JSON to SQLite values. Booleans become 0 or 1, integers become int64, other numbers
// become doubles, strings become UTF-8 text and binary values become blobs. Objects and arrays are
// stored as their JSON text.
void Database::bind(sqlite3_stmt* stmt, const Params& params) {
    int expected = sqlite3_bind_parameter_count(stmt);
    // Passing more values than the SQL has placeholders throws, while passing fewer is allowed
    // (see below).
    if (static_cast<int>(params.size()) > expected) throw SqlError("SQL error: too many parameters");
    for (int i = 0; i < static_cast<int>(params.size()); ++i) {
        const Json& v = params[i];
        int rc;
        if (v.is_null())
            rc = sqlite3_bind_null(stmt, i + 1);
        else if (v.is_boolean())
            rc = sqlite3_bind_int64(stmt, i + 1, v.get<bool>() ? 1 : 0);
        else if (v.is_number_integer())
            rc = sqlite3_bind_int64(stmt, i + 1, v.get<int64_t>());
        else if (v.is_number())
            rc = sqlite3_bind_double(stmt, i + 1, v.get<double>());
        else if (v.is_string()) {
            const auto& s = v.get_ref<const std::string&>();
            rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (v.is_binary()) {
            const auto& b = v.get_binary();
            rc = sqlite3_bind_blob64(stmt, i + 1, b.data(), b.size(), SQLITE_TRANSIENT);
        } else {
            std::string s = v.dump();
            rc = sqlite3_bind_text64(stmt, i + 1, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK) fail(db_, "SQL bind error");
    }
    // Placeholders left without a value are bound to NULL, so a statement reused from the cache
    // never keeps an old binding.
    for (int i = static_cast<int>(params.size()); i < expected; ++i) sqlite3_bind_null(stmt, i + 1);
}

namespace {

// Resets the statement and clears its bindings on every way out, including a throw, so the cached
// statement is ready for its next use.
struct StatementReset {
    sqlite3_stmt* stmt;
    ~StatementReset() {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

Json columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return static_cast<int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_TEXT:
            // Text is copied, because SQLite's pointer lasts only until the statement's next step
            // or reset.
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)),
                               static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
        case SQLITE_BLOB: {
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
    // Rows are keyed by column name, so when two columns share a name only the last one survives;
    // an alias keeps both.
    for (int i = 0; i < n; ++i) row[sqlite3_column_name(stmt, i)] = columnValue(stmt, i);
    return row;
}

}  // namespace

std::vector<Row> Database::all(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    std::vector<Row> rows;
    for (;;) {
        int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            rows.push_back(readRow(stmt));
        else if (rc == SQLITE_DONE)
            break;
        else
            fail(db_, "SQL error");
    }
    return rows;
}

// Reads only the first row, and answers a null Json when there is none.
Row Database::get(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return readRow(stmt);
    if (rc != SQLITE_DONE) fail(db_, "SQL error");
    return nullptr;
}

// Gives the first column of the first row. A missing row and a NULL value both come back as null
// and cannot be told apart.
Json Database::value(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return columnValue(stmt, 0);
    if (rc != SQLITE_DONE) fail(db_, "SQL error");
    return nullptr;
}

bool StepRow::isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
int64_t StepRow::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double StepRow::real(int column) const { return sqlite3_column_double(stmt_, column); }
// The view points into SQLite's memory and holds only until the next `step` or `finish` on that
// statement.
std::string_view StepRow::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
}
Json StepRow::value(int column) const { return columnValue(stmt_, column); }

// Unlike `all` and `run`, this has no guard. The caller must call `finish` when done, or the
// cached statement stays mid-query. A failed bind finishes the statement before rethrowing.
sqlite3_stmt* Database::start(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    try {
        bind(stmt, params);
    } catch (...) {
        finish(stmt);
        throw;
    }
    return stmt;
}

bool Database::step(sqlite3_stmt* stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(db_, "SQL error");
    return false;
}

void Database::finish(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
}

// Steps through and discards any rows. `sqlite3_last_insert_rowid` is per connection, so it still
// reports the previous insert when this statement inserted nothing.
RunResult Database::run(std::string_view sql, const Params& params) {
    sqlite3_stmt* stmt = prepare(sql);
    StatementReset guard{stmt};
    bind(stmt, params);
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail(db_, "SQL error");
    return {sqlite3_changes64(db_), sqlite3_last_insert_rowid(db_)};
}

namespace {

// An open handle on one blob value, closed when it goes out of scope.
struct BlobHandle {
    sqlite3_blob* blob = nullptr;
    ~BlobHandle() {
        if (blob) sqlite3_blob_close(blob);
    }
};

}  // namespace

std::optional<int64_t> Database::blobSize(const char* table, const char* column, int64_t rowid) {
    BlobHandle h;
    const int rc = sqlite3_blob_open(db_, "main", table, column, rowid, 0, &h.blob);
    // A null handle together with `SQLITE_ERROR` is read as "no such value". Any other failure
    // throws.
    if (rc == SQLITE_ERROR && !h.blob) return std::nullopt;  // no such row (or not a blob)
    if (rc != SQLITE_OK) fail(db_, "SQL blob error");
    return sqlite3_blob_bytes(h.blob);
}

// A blob handle cannot change a value's size, so the row must already hold a value of exactly
// `bytes.size()` bytes. Any other size is refused.
void Database::writeBlob(const char* table, const char* column, int64_t rowid, std::string_view bytes) {
    BlobHandle h;
    if (sqlite3_blob_open(db_, "main", table, column, rowid, 1, &h.blob) != SQLITE_OK) fail(db_, "SQL blob error");
    if (static_cast<int64_t>(bytes.size()) != sqlite3_blob_bytes(h.blob))
        throw SqlError("SQL blob error: the value has another size");
    // Written a piece at a time so that SQLite never builds the whole value in one record buffer.
    constexpr size_t kPiece = 1 << 20;
    // A 2.5 MiB value is written as pieces of 1 MiB, 1 MiB and 0.5 MiB at offsets 0, 1,048,576 and
    // 2,097,152.
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        if (sqlite3_blob_write(h.blob, bytes.data() + at, static_cast<int>(n), static_cast<int>(at)) != SQLITE_OK)
            fail(db_, "SQL blob write error");
    }
}

// A passive checkpoint copies what it can from the write-ahead log without waiting on readers. Its
// result is ignored.
void Database::checkpoint() { sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr); }

}  // namespace tomewright
