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

class Clock;

// Statement parameters bind by their JSON type: null → NULL, bool → 1/0, numbers, text, and
// binary → BLOB. A row maps result-column names to values in column order.
using Params = std::vector<Json>;
using Row = Json;

struct RunResult {
    int64_t changes = 0;
    int64_t lastId = 0;
};

class SqlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The library's SQLite store: one file, WAL journal, synchronous=FULL, foreign keys on, so every
// committed statement is durable at once. Not thread-safe: the owner serialises access.
class LocalDb {
public:
    static constexpr const char* kFileName = "tomewright.sqlite";

    // Opens the store in `dataDir`, seeding it from `demoImage` (a SQLite file image) when there is
    // no store yet or when its schema version differs. A mismatching or unreadable store is kept
    // beside it as a backup, never deleted.
    static std::unique_ptr<LocalDb> open(const std::filesystem::path& dataDir, std::string_view demoImage,
                                         const Clock& clock);
    // Removes the store so that the next open seeds afresh.
    static void reset(const std::filesystem::path& dataDir);
    // The schema version ("" when unknown) of a SQLite file image.
    static std::string schemaVersionOf(std::string_view image);

    ~LocalDb();
    LocalDb(const LocalDb&) = delete;
    LocalDb& operator=(const LocalDb&) = delete;

    std::vector<Row> all(std::string_view sql, const Params& params = {});
    Row get(std::string_view sql, const Params& params = {});    // null when no row
    Json value(std::string_view sql, const Params& params = {});  // null when no row
    RunResult run(std::string_view sql, const Params& params = {});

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
            if (nested) rollbackTo(savepoint);
            else rollbackQuietly();
            throw;
        }
    }
    bool inTransaction() const;

    std::optional<std::string> fileBytes(int64_t ebookId);
    void saveFile(int64_t ebookId, std::string_view bytes);

    // Moves the seed's dates forward so that they refer to today; run once per fresh seed.
    void bringDemoDatesForward(const Clock& clock);
    // The full-text index behind catalogue searches (table books_search); made once per store.
    void ensureCatalogueSearchIndex();
    // Folds the write-ahead log back into the database file.
    void checkpoint();
    bool freshlySeeded() const { return fresh_; }
    const std::filesystem::path& file() const { return file_; }
    sqlite3* handle() { return db_; }

private:
    LocalDb(sqlite3* db, std::filesystem::path file);
    void exec(const char* sql);
    void rollbackQuietly();
    void rollbackTo(const std::string& savepoint);
    sqlite3_stmt* prepare(std::string_view sql);
    void bind(sqlite3_stmt* stmt, const Params& params);

    sqlite3* db_;
    std::filesystem::path file_;
    bool fresh_ = false;
    int savepointDepth_ = 0;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace tomewright
