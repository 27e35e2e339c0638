// The staff dashboard: every tile, the most read e-books of the month, holdings by material type
// and the oldest overdue loans.
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Fixture for the dashboard endpoint: each test starts from the demo library, usually clears
// activity first, then inserts loans, fines or sessions directly through the database and reads
// the dashboard as the signed-in librarian.
class DashboardTest : public ServiceTest {
protected:
    void SetUp() override { librarian = signIn(kLibrarian); }

    // Uses EXPECT rather than ASSERT on the status, so a failing call still returns its body and
    // the test goes on to report every mismatched field.
    Json dashboard() {
        Answer a = call("GET", "/dashboard", Json::object(), librarian);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body;
    }
    Database& db() { return service->db(); }
    // Only activity tables are emptied; books, copies, e-books and users stay, so tile counts
    // still reflect the demo holdings.
    void clearActivity() {
        for (const char* table :
             {"fines", "reservations", "loans", "reading_sessions", "ebook_loans", "ebook_waitlist"})
            db().run(std::string("DELETE FROM ") + table);
    }
    int64_t copyOf(int64_t bookId) {
        return db().value("SELECT MIN(id) FROM book_copies WHERE book_id = ?", {bookId}).get<int64_t>();
    }
    // The due date gets midnight appended, so a loan is due at the very start of its due day.
    // Passing no returned time leaves returned_at null, which is what makes the loan count as
    // open. created_at and updated_at copy the borrow time.
    int64_t addLoan(int64_t copyId, int64_t userId, const std::string& borrowed, const std::string& due,
                    const Json& returned = nullptr) {
        return db()
            .run(
                "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {copyId, userId, borrowed, due + " 00:00:00", returned, borrowed, borrowed})
            .lastId;
    }
    void addSession(int64_t ebookId, int64_t userId, const std::string& at) {
        db().run("INSERT INTO reading_sessions (user_id, ebook_id, created_at, updated_at) VALUES (?, ?, ?, ?)",
                 {userId, ebookId, at, at});
    }

    std::string librarian;
};

TEST_F(DashboardTest, DemoLibraryFigures) {
    // The demo library moved to 2026-11-05: eleven open loans (three past due), four of them
    // borrowed since Nov 1, two unpaid fines (120 + 5), readings only in October.
    Json d = dashboard();
    // Collecting keys in iteration order checks the order of the response's fields, not just that
    // they are present.
    Json fields = Json::array();
    for (const auto& [k, v] : d.items()) fields.push_back(k);
    EXPECT_EQ(fields, Json::parse(R"(["tiles","popular","by_type","overdue"])"));
    EXPECT_EQ(d["tiles"], Json::parse(R"({"ebook_titles":39,"material_types":6,"on_loan":11,"print_copies":60,
        "overdue":3,"reading_sessions":0,"active_readers":0,"patrons":9,"borrowed_this_month":4,
        "reservations_waiting":0,"reservations_ready":0,"fines_unpaid":125,"fines_collected_this_month":0})"));
    // Comparing the dumped string pins the entry order: count descending, and on ties by name, as
    // in Children's, Fiction, General at 10 each and Local History before Ordinances at 1.
    EXPECT_EQ(d["by_type"].dump(),
              R"({"Children's":10,"Fiction":10,"General":10,"Filipiniana":7,"Local History":1,"Ordinances":1})");
    EXPECT_EQ(d["popular"], Json::array());
    // Overdue rows come oldest due date first; days_late 5 is Nov 5 minus Oct 31.
    ASSERT_EQ(d["overdue"].size(), 3u);
    EXPECT_EQ(d["overdue"][0]["due_at"], "2026-10-31");
    EXPECT_EQ(d["overdue"][0]["days_late"], 5);
    EXPECT_EQ(d["overdue"][1]["due_at"], "2026-11-03");
    EXPECT_EQ(d["overdue"][2]["due_at"], "2026-11-04");
    EXPECT_EQ(d["overdue"][0]["reference"], "L-00005");
    EXPECT_EQ(d["overdue"][2]["reference"], "L-00008");
}

TEST_F(DashboardTest, AnEmptyLibraryAnswersZeros) {
    clearActivity();
    // Copies are deleted before the books they belong to.
    for (const char* table : {"book_copies", "books", "ebooks"}) db().run(std::string("DELETE FROM ") + table);
    db().run("DELETE FROM users WHERE role = 'patron'");
    Json d = dashboard();
    for (const auto& [name, value] : d["tiles"].items()) EXPECT_EQ(value, 0) << name;
    // The count guards the loop above: with no tiles at all, the zero check would pass vacuously.
    EXPECT_EQ(d["tiles"].size(), 13u);
    EXPECT_EQ(d["popular"], Json::array());
    EXPECT_EQ(d["overdue"], Json::array());
    EXPECT_EQ(d["by_type"], Json::object());
}

TEST_F(DashboardTest, ALoanDueTodayIsOverdueOnlyFromTheNextDay) {
    clearActivity();
    addLoan(copyOf(1), 3, "2026-10-29 10:00:00", "2026-11-05");
    Json d = dashboard();
    EXPECT_EQ(d["tiles"]["overdue"], 0);
    EXPECT_EQ(d["tiles"]["on_loan"], 1);
    EXPECT_EQ(d["overdue"], Json::array());

    // At midnight of Nov 6 the loan due Nov 5 turns overdue and is one day late, so the boundary
    // is the calendar day, not the due time.
    clock->set(at("2026-11-06 00:00:00"));
    d = dashboard();
    EXPECT_EQ(d["tiles"]["overdue"], 1);
    ASSERT_EQ(d["overdue"].size(), 1u);
    EXPECT_EQ(d["overdue"][0]["days_late"], 1);
}

TEST_F(DashboardTest, MoneyTilesFollowStatusAndTheMonthStart) {
    clearActivity();
    struct Case {
        double amount;
        std::string status;
        Json paidAt;
    };
    // Waived fines fall in neither tile. Unpaid sums 15 + 5.5 = 20.5. The collected tile counts
    // only paid fines from Nov 1 00:00:00 onward.
    const Case cases[] = {
        {10, "paid", "2026-10-31 23:59:59"},  // the last second of the month before: in neither tile
        {7.25, "paid", "2026-11-01 00:00:00"},
        {0.1, "paid", "2026-11-04 12:00:00"},
        {0.2, "paid", "2026-11-04 12:00:00"},
        {3, "waived", "2026-11-02 09:00:00"},
        {15, "unpaid", nullptr},
        {5.5, "unpaid", nullptr},
    };
    int64_t book = 1;
    for (const Case& c : cases) {
        // Each fine gets its own loan on a different book through book++. Every loan is already
        // returned, so none of them counts as on loan.
        const int64_t loan = addLoan(copyOf(book++), 4, "2026-10-01 10:00:00", "2026-10-08", "2026-10-10 10:00:00");
        db().run(
            "INSERT INTO fines (loan_id, user_id, amount, days_overdue, status, paid_at, created_at, updated_at) "
            "VALUES (?, 4, ?, 2, ?, ?, '2026-10-10 10:00:00', '2026-10-10 10:00:00')",
            {loan, c.amount, c.status, c.paidAt});
    }
    Json tiles = dashboard()["tiles"];
    EXPECT_EQ(tiles["fines_unpaid"], 20.5);
    // Summing 0.1 and 0.2 in plain doubles would not compare exactly equal to 7.55.
    EXPECT_EQ(tiles["fines_collected_this_month"], 7.55);  // 7.25 + 0.1 + 0.2, in cents
}

TEST_F(DashboardTest, ReadingTilesCountSessionsAndDistinctReaders) {
    clearActivity();
    // Three sessions by user 3 give three sessions but one active reader.
    for (const char* at : {"2026-11-01 00:00:00", "2026-11-02 10:00:00", "2026-11-05 09:59:59"}) addSession(1, 3, at);
    // This session falls outside both reading tiles, and it is also missing from popular, so
    // popular only counts this month's reads.
    addSession(2, 4, "2026-10-31 23:59:59");  // last month
    Json d = dashboard();
    EXPECT_EQ(d["tiles"]["reading_sessions"], 3);
    EXPECT_EQ(d["tiles"]["active_readers"], 1);
    ASSERT_EQ(d["popular"].size(), 1u);
    EXPECT_EQ(d["popular"][0]["id"], 1);
    EXPECT_EQ(d["popular"][0]["reads_count"], 3);

    addSession(3, 5, "2026-11-03 10:00:00");
    d = dashboard();
    EXPECT_EQ(d["tiles"]["reading_sessions"], 4);
    EXPECT_EQ(d["tiles"]["active_readers"], 2);
}

TEST_F(DashboardTest, ElevenOverdueLoansListTheTenOldest) {
    clearActivity();
    for (int i = 0; i < 11; ++i)
        addLoan(copyOf(1 + i), 3 + i % 9, "2026-10-01 10:00:00", "2026-10-" + std::to_string(20 + (i * 7) % 11));
    Json d = dashboard();
    EXPECT_EQ(d["tiles"]["overdue"], 11);
    ASSERT_EQ(d["overdue"].size(), 10u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(d["overdue"][i]["due_at"], "2026-10-" + std::to_string(20 + i));
}

TEST_F(DashboardTest, CountTilesReadEachTable) {
    clearActivity();
    // Withdrawn copies leave print_copies: 60 - 2 = 58. The inactive user leaves patrons: 9 - 1 =
    // 8.
    db().run("UPDATE book_copies SET withdrawn = 1 WHERE id IN (1, 2)");
    db().run("UPDATE users SET is_active = 0 WHERE id = 3");
    // By_type follows e-book holdings: the demo's six types sum to 39, the ebook_titles count.
    // Dropping these two removes Local History and Ordinances, leaving four material types.
    db().run("UPDATE ebooks SET is_holding = 0 WHERE id IN (38, 39)");  // the two archive uploads
    const std::string t = "2026-11-01 09:00:00";
    // Only waiting and ready reservations are counted. Cancelled and expired ones are inserted to
    // show they are ignored.
    for (auto [user, status] :
         {std::pair{4, "waiting"}, {5, "waiting"}, {6, "ready"}, {7, "cancelled"}, {8, "expired"}})
        db().run(
            "INSERT INTO reservations (user_id, book_id, status, position, created_at, updated_at) VALUES (?, 1, ?, ?, "
            "?, ?)",
            {user, status, user, t, t});
    // The Oct 31 loan is open but not borrowed this month. The Nov 1 loan counts in both tiles.
    // The returned Nov 2 loan counts as borrowed this month but not on loan.
    addLoan(copyOf(3), 4, "2026-10-31 23:59:59", "2026-11-07");
    addLoan(copyOf(4), 4, "2026-11-01 00:00:00", "2026-11-08");
    addLoan(copyOf(5), 4, "2026-11-02 00:00:00", "2026-11-09", "2026-11-03 10:00:00");
    Json d = dashboard();
    EXPECT_EQ(d["tiles"]["print_copies"], 58);
    EXPECT_EQ(d["tiles"]["patrons"], 8);
    EXPECT_EQ(d["tiles"]["ebook_titles"], 37);
    EXPECT_EQ(d["tiles"]["material_types"], 4);
    EXPECT_EQ(d["by_type"].dump(), R"({"Children's":10,"Fiction":10,"General":10,"Filipiniana":7})");
    EXPECT_EQ(d["tiles"]["reservations_waiting"], 2);
    EXPECT_EQ(d["tiles"]["reservations_ready"], 1);
    EXPECT_EQ(d["tiles"]["on_loan"], 2);
    EXPECT_EQ(d["tiles"]["borrowed_this_month"], 2);
}

TEST_F(DashboardTest, PopularKeepsTheSixMostReadOfAllEbooksAndDropsTheUnread) {
    clearActivity();
    // E-book k (1..7) is read 8 - k times; e-books 3 and 4 tie by renaming them; e-book 2 left the
    // holdings but still counts.
    for (int k = 1; k <= 7; ++k)
        for (int n = 0; n < 8 - k; ++n) addSession(k, 3 + n % 5, "2026-11-0" + std::to_string(1 + n % 4) + " 10:00:00");
    addSession(4, 3, "2026-11-04 11:00:00");  // 5 sessions, as many as e-book 3
    db().run("UPDATE ebooks SET title = 'Zz last' WHERE id = 3");
    db().run("UPDATE ebooks SET title = 'Aa first' WHERE id = 4");
    db().run("UPDATE ebooks SET is_holding = 0 WHERE id = 2");
    Json d = dashboard();
    Json got = Json::array();
    for (const Json& e : d["popular"]) got.push_back(Json::array({e["id"], e["reads_count"]}));
    // E-book 4 ties e-book 3 at 5 reads and comes first, so ties break by title. E-book 7, with
    // one read, is cut by the limit of six.
    EXPECT_EQ(got, Json::parse("[[1,7],[2,6],[4,5],[3,5],[5,3],[6,2]]"));

    db().run("DELETE FROM reading_sessions WHERE ebook_id > 2");
    d = dashboard();
    // With reads left only on e-books 1 and 2, popular shrinks to two and is not padded with
    // unread titles.
    EXPECT_EQ(d["popular"].size(), 2u);
}

TEST_F(DashboardTest, PopularEntriesAreEbookRecords) {
    clearActivity();
    addSession(1, 3, "2026-11-02 10:00:00");
    addSession(38, 3, "2026-11-02 11:00:00");
    addSession(38, 4, "2026-11-02 12:00:00");
    Json d = dashboard();
    ASSERT_EQ(d["popular"].size(), 2u);
    // The upload comes first because it has two reads against one for the scan.
    const Json& upload = d["popular"][0];
    Json fields = Json::array();
    for (const auto& [k, v] : upload.items()) fields.push_back(k);
    EXPECT_EQ(fields, Json::parse(R"(["id","kind","source","external_id","title","author","subject","material_type",
        "year","isbn","publisher","language","description","cover_url","call_number","is_holding","preview_only",
        "is_lendable","requires_loan","total_licenses","loan_days","available_licenses","tablet_only","read",
        "reads_count","created_at"])"));
    EXPECT_EQ(upload["kind"], "ebook");
    EXPECT_EQ(upload["source"], "upload");
    EXPECT_EQ(upload["requires_loan"], true);
    EXPECT_EQ(upload["available_licenses"], 1);
    EXPECT_EQ(upload["read"], (Json{{"mode", "pdf"}, {"file_url", ""}, {"page_count", 2}}));
    EXPECT_EQ(upload["reads_count"], 2);
    EXPECT_EQ(upload["is_holding"], true);

    const Json& scan = d["popular"][1];
    // available_licenses appears only on the upload record; the scan has no such key.
    EXPECT_FALSE(scan.contains("available_licenses"));
    EXPECT_EQ(scan["read"]["mode"], "pages");
    EXPECT_EQ(scan["tablet_only"], false);
    EXPECT_EQ(scan["reads_count"], 1);
    // created_at is serialised with a T between date and time.
    EXPECT_EQ(scan["created_at"].get<std::string>()[10], 'T');
}

}  // namespace
}  // namespace tomewright::testing
