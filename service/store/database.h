#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service/core/json.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tomewright {

// Statement parameters bind by their JSON type: null → NULL, bool → 1/0, numbers, text, and
// binary → BLOB. A row maps result-column names to values in column order.
using Params = std::vector<Json>;
using Row = Json;

// One result row while Database::each steps through a query: typed reads of its columns by
// position, without building a Row. Texts stay valid until the next row.
class StepRow {
public:
    explicit StepRow(sqlite3_stmt* stmt) : stmt_(stmt) {}
    bool isNull(int column) const;
    int64_t integer(int column) const;
    double real(int column) const;
    std::string_view text(int column) const;
    Json value(int column) const;  // as all() gives it

private:
    sqlite3_stmt* stmt_;
};

struct RunResult {
    int64_t changes = 0;
    int64_t lastId = 0;
};

class SqlError : public std::runtime_error {
public:
    explicit SqlError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
    // SQLite's primary result code (SQLITE_READONLY, SQLITE_CONSTRAINT, ...), 0 when none applies.
    int code() const { return code_; }

private:
    int code_;
};

// One SQLite connection: prepared statements kept for reuse, values bound by their JSON type,
// transactions that nest as savepoints. Opened with WAL, synchronous=FULL and foreign keys on, so
// every committed statement is durable at once. Not thread-safe: the owner serialises access.
class Database {
public:
    // Opens (or creates) the file; raises SqlError when it cannot be opened. A reader refuses
    // every write (SQLITE_READONLY), so it can run beside the one writer under WAL.
    static std::unique_ptr<Database> open(const std::filesystem::path& file);
    static std::unique_ptr<Database> openReader(const std::filesystem::path& file);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    std::vector<Row> all(std::string_view sql, const Params& params = {});
    Row get(std::string_view sql, const Params& params = {});     // null when no row
    Json value(std::string_view sql, const Params& params = {});  // null when no row
    RunResult run(std::string_view sql, const Params& params = {});
    // Hands each result row to `visit` as it is read: for results too large to hold as Rows.
    template <class F>
    void each(std::string_view sql, const Params& params, F&& visit) {
        sqlite3_stmt* stmt = start(sql, params);
        Finish finish{*this, stmt};
        const StepRow row(stmt);
        while (step(stmt)) visit(row);
    }

    // Runs `body` between BEGIN IMMEDIATE and COMMIT; any failure rolls everything back and is
    // raised again. Called inside another transaction, it becomes a savepoint of that one, so
    // operations that write together can be composed without caring who opened the transaction.
    template <class F>
    auto transaction(F&& body) -> decltype(body()) {
        const bool nested = inTransaction();
        const std::string savepoint = "tw_" + std::to_string(++savepointDepth_);
        struct Depth {
            int& d;
            ~Depth() { --d; }
        } depth{savepointDepth_};
        exec(nested ? ("SAVEPOINT " + savepoint).c_str() : "BEGIN IMMEDIATE");
        try {
            if constexpr (std::is_void_v<decltype(body())>) {
                body();
                exec(nested ? ("RELEASE " + savepoint).c_str() : "COMMIT");
            } else {
                auto result = body();
                exec(nested ? ("RELEASE " + savepoint).c_str() : "COMMIT");
                return result;
            }
        } catch (...) {
            if (nested)
                rollbackTo(savepoint);
            else
                rollbackQuietly();
            throw;
        }
    }
    bool inTransaction() const;

    // Incremental access to one BLOB value (a column of the row with this rowid), so that a large
    // file is never held whole: its size (nullopt when there is no such row), and filling a value
    // made with zeroblob(n) piece by piece. Reading ranges is BlobReader's (blob_reader.h). Table
    // and column are names written in the code, never outside input.
    std::optional<int64_t> blobSize(const char* table, const char* column, int64_t rowid);
    void writeBlob(const char* table, const char* column, int64_t rowid, std::string_view bytes);

    // Runs SQL text that takes no parameters (layout changes, pragmas); may hold several statements.
    void exec(const char* sql);
    // Folds the write-ahead log back into the database file.
    void checkpoint();
    const std::filesystem::path& file() const { return file_; }
    sqlite3* handle() { return db_; }

private:
    struct Finish {
        Database& db;
        sqlite3_stmt* stmt;
        ~Finish() { db.finish(stmt); }
    };
    sqlite3_stmt* start(std::string_view sql, const Params& params);
    bool step(sqlite3_stmt* stmt);  // false when done; raises SqlError on failure
    void finish(sqlite3_stmt* stmt);

    Database(sqlite3* db, std::filesystem::path file);
    void rollbackQuietly();
    void rollbackTo(const std::string& savepoint);
    sqlite3_stmt* prepare(std::string_view sql);
    void bind(sqlite3_stmt* stmt, const Params& params);

    sqlite3* db_;
    std::filesystem::path file_;
    int savepointDepth_ = 0;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace tomewright
