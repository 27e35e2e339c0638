// The file-backed store: seeding, the first-start date shift, restarts, schema changes, binding.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "assets/demo/demo_database.h"
#include "service/store/library_store.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// A store as one start opened it.
struct Opened {
    // The test owns the opened database. reset closes it so the same directory can be opened
    // again.
    std::unique_ptr<Database> db;
    bool fresh = false;
    Database* operator->() const { return db.get(); }
    bool freshlySeeded() const { return fresh; }
    void reset() { db.reset(); }
};

// The fixed clock lives only for the open call, and just the database and the seeded flag come
// back.
Opened openAt(const TempDir& dir, const std::string& now) {
    ManualClock clock(at(now));
    store::OpenedStore opened = store::open(dir.path(), demoDatabaseImage(), clock);
    return {std::move(opened.db), opened.freshlySeeded};
}

TEST(StoreSeed, FirstStartMovesSeedDatesForwardOnce) {
    TempDir dir;
    std::string dueBefore;
    {
        // Read a stored due date straight from the shipped image to compare against.
        TempDir raw;
        // Opening on the built-on date leaves the seed unshifted, so this due date is the raw one.
        auto db = openAt(raw, "2026-10-29 09:00:00");  // on the built-on date nothing moves
        EXPECT_EQ(db->value("SELECT value FROM demo_meta WHERE key = 'built_on'"), "2026-10-29");
        dueBefore =
            db->value("SELECT due_at FROM loans WHERE returned_at IS NULL ORDER BY id LIMIT 1").get<std::string>();
    }
    auto db = openAt(dir, "2026-11-05 10:00:00");
    EXPECT_TRUE(db.freshlySeeded());
    EXPECT_EQ(db->value("SELECT value FROM demo_meta WHERE key = 'built_on'"), "2026-11-05");
    Json due = db->value("SELECT due_at FROM loans WHERE returned_at IS NULL ORDER BY id LIMIT 1");
    // Opening a week after built_on (10-29 to 11-05) moves due dates forward by those 7 days.
    EXPECT_EQ(due, addDaysToDate(dueBefore, 7) + " 00:00:00");
    EXPECT_EQ(db->value("SELECT COUNT(*) FROM loans WHERE returned_at IS NULL"), 11);
    // Card end dates and fines are not part of the shift.
    EXPECT_EQ(db->value("SELECT COUNT(*) FROM users WHERE valid_until = '2027-10-29 00:00:00'"), 8);
    // Account creation times do move: 10-29 23:05:37 becomes 11-05 23:05:37, compare the test
    // below.
    EXPECT_EQ(db->value("SELECT MIN(created_at) FROM users"), "2026-11-05 23:05:37");

    // Closed first so the next start reopens the same file.
    db.reset();
    // A later start reuses the store as it is.
    auto again = openAt(dir, "2026-11-20 08:00:00");
    EXPECT_FALSE(again.freshlySeeded());
    EXPECT_EQ(again->value("SELECT value FROM demo_meta WHERE key = 'built_on'"), "2026-11-05");
    EXPECT_EQ(again->value("SELECT due_at FROM loans WHERE returned_at IS NULL ORDER BY id LIMIT 1"), due);
}

TEST(StoreSeed, StartBeforeBuiltOnDateMovesNothing) {
    TempDir dir;
    // A start before built_on shifts nothing backwards.
    auto db = openAt(dir, "2026-10-01 12:00:00");
    EXPECT_EQ(db->value("SELECT value FROM demo_meta WHERE key = 'built_on'"), "2026-10-29");
    EXPECT_EQ(db->value("SELECT MIN(created_at) FROM users"), "2026-10-29 23:05:37");
}

TEST(StoreSeed, StoreOfAnotherSchemaIsKeptAsBackupAndReseeded) {
    TempDir dir;
    {
        auto db = openAt(dir, "2026-11-05 10:00:00");
        // Changing the recorded schema makes the next start treat the file as another schema.
        db->run("UPDATE demo_meta SET value = 'older_schema' WHERE key = 'schema'");
        db->run("UPDATE users SET name = 'Changed' WHERE id = 3");
    }
    auto db = openAt(dir, "2026-11-06 10:00:00");
    EXPECT_TRUE(db.freshlySeeded());
    EXPECT_NE(db->value("SELECT name FROM users WHERE id = 3"), "Changed");
    int backups = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        // Only the backup file itself is counted. Its -wal and -shm companions are skipped.
        if (name.find(".schema-older_schema-") == std::string::npos || name.find("-wal") != std::string::npos ||
            name.find("-shm") != std::string::npos)
            continue;
        ++backups;
        sqlite3* old = nullptr;
        // Opened read-only with raw SQLite to show the backup still holds the edited row.
        ASSERT_EQ(sqlite3_open_v2(entry.path().c_str(), &old, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(old, "SELECT name FROM users WHERE id = 3", -1, &stmt, nullptr);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "Changed");
        sqlite3_finalize(stmt);
        sqlite3_close(old);
    }
    EXPECT_EQ(backups, 1);
}

TEST(StoreSeed, UnreadableStoreIsKeptAsBackupAndReseeded) {
    TempDir dir;
    {
        // Junk at the store's own file name stands for a file that cannot be opened as a database.
        std::ofstream junk(dir.path() / store::kFileName, std::ios::binary);
        junk << "this is not a database, but somebody's file";
    }
    auto db = openAt(dir, "2026-11-05 10:00:00");
    EXPECT_TRUE(db.freshlySeeded());
    EXPECT_EQ(db->value("SELECT COUNT(*) FROM users"), 11);
    bool kept = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        kept |= entry.path().filename().string().find(".unreadable-") != std::string::npos;
    EXPECT_TRUE(kept);
}

TEST(StoreSeed, SeedLeftHalfMadeByACrashIsNeverTheStore) {
    // A start that died while seeding leaves only its side file, unshifted; the next start makes
    // a complete store and tidies the side file away.
    TempDir dir;
    const auto side = dir.path() / (std::string(store::kFileName) + ".seeding");
    {
        std::ofstream partial(side, std::ios::binary);
        // Only the first 4096 bytes of the image are written, like an interrupted copy.
        partial << std::string_view(demoDatabaseImage()).substr(0, 4096);
    }
    auto db = openAt(dir, "2026-11-05 10:00:00");
    EXPECT_TRUE(db.freshlySeeded());
    // The shifted built_on shows a full seed happened, not a reuse of the partial file.
    EXPECT_EQ(db->value("SELECT value FROM demo_meta WHERE key = 'built_on'"), "2026-11-05");
    EXPECT_FALSE(std::filesystem::exists(side));
}

TEST(StoreSeed, MissingDemoAndNoStoreFails) {
    TempDir dir;
    ManualClock clock(at("2026-11-05 10:00:00"));
    try {
        // An empty image with no existing store cannot produce a database.
        store::open(dir.path(), "", clock);
        FAIL() << "opened without any database";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The demo database is missing from this app build.");
    }
}

TEST(StoreSeed, ResetRemovesTheStore) {
    TempDir dir;
    {
        auto db = openAt(dir, "2026-11-05 10:00:00");
        db->run("UPDATE users SET name = 'Changed' WHERE id = 3");
    }
    // After reset, even the same start date seeds afresh.
    store::reset(dir.path());
    auto db = openAt(dir, "2026-11-05 10:00:00");
    EXPECT_TRUE(db.freshlySeeded());
    EXPECT_NE(db->value("SELECT name FROM users WHERE id = 3"), "Changed");
}

class DatabaseQueries : public ::testing::Test {
protected:
    // dir is declared before db, so it exists before openAt runs and is destroyed after the
    // database closes.
    TempDir dir;
    Opened db = openAt(dir, "2026-11-05 10:00:00");
};

TEST_F(DatabaseQueries, BindsByValueType) {
    db->run("CREATE TABLE t (v)");
    struct Case {
        Json value;
        const char* type;
        Json stored;
    };
    // The cases show: booleans stored as integers 1 and 0, null as NULL, and other values by their
    // own type.
    const Case cases[] = {
        {true, "integer", 1}, {false, "integer", 0}, {nullptr, "null", nullptr},
        {42, "integer", 42},  {2.5, "real", 2.5},    {"text", "text", "text"},
    };
    for (const auto& c : cases) {
        db->run("DELETE FROM t");
        db->run("INSERT INTO t (v) VALUES (?)", {c.value});
        Row row = db->get("SELECT typeof(v) AS type, v FROM t");
        EXPECT_EQ(row["type"], c.type) << c.value.dump();
        EXPECT_EQ(row["v"], c.stored) << c.value.dump();
    }
    // Too few parameters bind the rest as NULL.
    EXPECT_EQ(db->value("SELECT ? IS NULL"), 1);
}

TEST_F(DatabaseQueries, EmptyResultsAreNull) {
    EXPECT_TRUE(db->value("SELECT id FROM users WHERE id = -1").is_null());
    EXPECT_TRUE(db->get("SELECT * FROM users WHERE id = -1").is_null());
    EXPECT_TRUE(db->all("SELECT * FROM users WHERE id = -1").empty());
}

TEST_F(DatabaseQueries, RowsKeepColumnOrderAndLaterDuplicateWins) {
    // A repeated column name keeps its first position but takes the later value.
    Row row = db->get("SELECT 1 AS b, 2 AS a, 3 AS b");
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row.begin().key(), "b");
    EXPECT_EQ(row["b"], 3);
}

TEST_F(DatabaseQueries, FailedTransactionLeavesNothingBehind) {
    const Json before = db->value("SELECT COUNT(*) FROM demo_meta");
    EXPECT_THROW(db->transaction([&] {
        db->run("INSERT INTO demo_meta (key, value) VALUES ('a', '1')");
        db->run("INSERT INTO demo_meta (key, value) VALUES ('b', '2')");
        // The repeated key fails, which undoes the two rows already inserted.
        db->run("INSERT INTO demo_meta (key, value) VALUES ('a', 'duplicate')");
    }),
                 SqlError);
    EXPECT_EQ(db->value("SELECT COUNT(*) FROM demo_meta"), before);
    EXPECT_FALSE(db->inTransaction());
    // The store still works afterwards.
    db->transaction([&] { db->run("INSERT INTO demo_meta (key, value) VALUES ('a', '1')"); });
    EXPECT_EQ(db->value("SELECT value FROM demo_meta WHERE key = 'a'"), "1");
}

TEST_F(DatabaseQueries, NestedTransactionsJoinTheOuterOne) {
    db->transaction([&] {
        db->run("INSERT INTO demo_meta (key, value) VALUES ('outer', '1')");
        // A failing inner unit is undone on its own; the outer one goes on.
        EXPECT_THROW(db->transaction([&] {
            db->run("INSERT INTO demo_meta (key, value) VALUES ('inner', '1')");
            throw std::runtime_error("inner failed");
        }),
                     std::runtime_error);
        db->transaction([&] { db->run("INSERT INTO demo_meta (key, value) VALUES ('inner2', '1')"); });
    });
    EXPECT_EQ(db->value("SELECT COUNT(*) FROM demo_meta WHERE key IN ('outer', 'inner2')"), 2);
    EXPECT_TRUE(db->value("SELECT value FROM demo_meta WHERE key = 'inner'").is_null());

    // A failing outer unit takes its finished inner units with it.
    EXPECT_THROW(db->transaction([&] {
        // The inner unit completes, yet its row is undone with the failing outer unit.
        db->transaction([&] { db->run("INSERT INTO demo_meta (key, value) VALUES ('gone', '1')"); });
        throw std::runtime_error("outer failed");
    }),
                 std::runtime_error);
    EXPECT_TRUE(db->value("SELECT value FROM demo_meta WHERE key = 'gone'").is_null());
    EXPECT_FALSE(db->inTransaction());
}

TEST_F(DatabaseQueries, BadSqlRaisesTheEngineError) {
    EXPECT_THROW(db->all("SELECT nope FROM nowhere"), SqlError);
    // Foreign keys are enforced: a loan for a missing user is refused.
    EXPECT_THROW(db->run("INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at) VALUES (1, 9999, 'x', 'y')"),
                 SqlError);
}

TEST_F(DatabaseQueries, FileBytesRoundTripAndReplace) {
    EXPECT_FALSE(store::ebookFileBytes(*db.db, 9999).has_value());
    // The explicit length 16 keeps the embedded NUL and the trailing 0xFF byte.
    std::string bytes("%PDF-1.4\0binary\xff", 16);
    store::saveEbookFile(*db.db, 9999, bytes);
    EXPECT_EQ(store::ebookFileBytes(*db.db, 9999), bytes);
    // Saving again replaces the bytes instead of adding a second row.
    store::saveEbookFile(*db.db, 9999, "second");
    EXPECT_EQ(store::ebookFileBytes(*db.db, 9999), "second");
    EXPECT_EQ(db->value("SELECT COUNT(*) FROM ebook_files WHERE ebook_id = 9999"), 1);
}

}  // namespace
}  // namespace tomewright::testing
