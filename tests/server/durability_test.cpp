// Writes answered by the server survive the process being killed mid-burst: several rounds of
// concurrent registrations, SIGKILL at a random moment, then the store is checked directly.
// TOMEWRIGHT_DURABILITY_ROUNDS sets the number of rounds (scripts/durability-soak runs many).
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "tests/server/server_process.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

using namespace std::chrono_literals;

// A missing, zero, negative or non-numeric value falls back to 3 rounds, because atoi gives 0 for
// text such as "abc"; "20" gives 20.
int rounds() {
    const char* v = std::getenv("TOMEWRIGHT_DURABILITY_ROUNDS");
    return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}

// integrity collects the rows of the integrity check, or "cannot open"; missing lists the answered
// names that do not have exactly one row.
struct StoreCheck {
    std::string integrity;
    std::vector<std::string> missing;
};

// Opens the store as the next start would (the write-ahead log is replayed) and looks for every name.
StoreCheck checkStore(const std::filesystem::path& file, const std::vector<std::string>& names) {
    StoreCheck check;
    sqlite3* db = nullptr;
    // Without the create flag, a missing file fails here instead of becoming an empty store; the
    // handle is closed even on failure, since SQLite may allocate one anyway.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        check.integrity = "cannot open";
        sqlite3_close(db);
        return check;
    }
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) check.integrity += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM users WHERE name = ?", -1, &st, nullptr);
    for (const auto& name : names) {
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        // The count must be exactly 1, so a lost write (0) and a doubled write (2) are both
        // reported.
        if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int(st, 0) != 1) check.missing.push_back(name);
        // Resetting lets the one prepared statement be bound again for the next name.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return check;
}

TEST(Durability, AnsweredWritesSurviveSigkillMidBurst) {
    TempDir data;
    std::mt19937 random(std::random_device{}());
    // Names from earlier rounds stay in the list, so each later kill is checked against them
    // again.
    std::vector<std::string> acknowledged;  // over all rounds: every one must stay
    // previous is the list's size at the end of the last round, so each round has to add to it.
    size_t previous = 0;
    const int total = rounds();
    for (int round = 0; round < total; ++round) {
        // Each round starts a new server on the same data directory, reopening the store the last
        // kill left behind.
        ServerProcess server(data.path(), "2026-11-05 10:00:00");
        std::string token;
        {
            httplib::Client c("127.0.0.1", server.port);
            auto login = c.Post("/api/login", R"({"library_number":"LIB2026-00002","password":"tomewright-librarian"})",
                                "application/json");
            ASSERT_TRUE(login && login->status == 200) << "round " << round;
            token = Json::parse(login->body)["token"];
        }
        std::mutex mutex;
        std::atomic<bool> stop{false};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            // Only w is copied; names like "Durable 2-3-17" (round, writer, attempt) are unique
            // across all rounds and writers.
            writers.emplace_back([&, w] {
                httplib::Client c("127.0.0.1", server.port);
                c.set_read_timeout(5s);
                for (int i = 0; !stop && i < 100'000; ++i) {
                    const std::string name =
                        "Durable " + std::to_string(round) + "-" + std::to_string(w) + "-" + std::to_string(i);
                    auto r = c.Post("/api/patrons", {{"Authorization", "Bearer " + token}}, Json{{"name", name}}.dump(),
                                    "application/json");
                    // A null result means the connection failed or the 5 s read timed out, which
                    // is how the kill shows up here.
                    if (!r) break;  // the server is gone
                    // Only a 201 that echoes the name counts as answered; a request cut off by the
                    // kill is never recorded, so it may be in the store or not.
                    if (r->status == 201 && Json::parse(r->body)["data"]["name"] == name) {
                        // Four writers push into the shared list, so every push holds the lock.
                        std::lock_guard lock(mutex);
                        acknowledged.push_back(name);
                    }
                }
            });
        }
        // The kill lands 250 to 749 ms into the burst, at a different point each round.
        std::this_thread::sleep_for(std::chrono::milliseconds(250 + random() % 500));
        // The kill comes before stop is set, so writers are still mid-request when it lands; stop
        // then ends any loop that has not already broken on a failed request.
        server.stop(SIGKILL);
        stop = true;
        for (auto& t : writers) t.join();

        // A round with no answered write proves nothing about durability, so it fails.
        EXPECT_GT(acknowledged.size(), previous) << "round " << round << " wrote nothing";
        previous = acknowledged.size();
        // The file is read directly while no server runs, with every name answered so far.
        const StoreCheck check = checkStore(data.path() / "tomewright.sqlite", acknowledged);
        EXPECT_EQ(check.integrity, "ok") << "round " << round;
        // gtest builds this message only when the check fails, so front() is reached only when
        // missing has at least one name.
        EXPECT_TRUE(check.missing.empty())
            << "round " << round << ": " << check.missing.size() << " of " << acknowledged.size()
            << " answered writes lost, first " << check.missing.front();
    }
    // The store still starts and answers after the last kill.
    ServerProcess server(data.path(), "2026-11-05 10:00:00");
    httplib::Client c("127.0.0.1", server.port);
    auto health = c.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
}

}  // namespace
}  // namespace tomewright::testing
