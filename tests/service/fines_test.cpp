// Fine arithmetic, the money text, the fine list and settling fines at the desk.
#include <gtest/gtest.h>

#include "service/core/values.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Fixture helpers write straight into the service's database, so tests can change settings and
// seed loans and fines without going through the HTTP routes; each helper needs the service that
// the base fixture opened.
class FinesTest : public ServiceTest {
protected:
    // INSERT OR REPLACE lets a key be set again within one test; the tests build a new Fines after
    // each call, so every check sees the value just written.
    void setMeta(const std::string& key, const std::string& value) {
        service->db().run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES (?, ?)", {key, value});
    }
    // Returns the whole row, so tests can compare before and after snapshots to show that a
    // refused request wrote nothing.
    Row fineRow(int64_t id) { return service->db().get("SELECT * FROM fines WHERE id = ?", {id}); }

    // A returned loan of copy `copyId` to `userId` with a fine of `amount`; answers the fine id.
    int64_t addFine(int64_t userId, int64_t copyId, double amount, const std::string& status,
                    const std::string& createdAt) {
        Database& db = service->db();
        // The loan already has a returned time, so it is closed; its new id becomes the fine's
        // loan_id.
        int64_t loanId = db.run(
                               "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, "
                               "created_at, updated_at) VALUES (?, ?, '2026-10-01 10:00:00', '2026-10-08 00:00:00', "
                               "'2026-10-09 10:00:00', '2026-10-01 10:00:00', '2026-10-09 10:00:00')",
                               {copyId, userId})
                             .lastId;
        // days_overdue is 1 whatever the amount, and created_at and updated_at both take
        // createdAt, which is the value the list ordering is checked against.
        return db
            .run(
                "INSERT INTO fines (loan_id, user_id, amount, days_overdue, status, created_at, updated_at) "
                "VALUES (?, ?, ?, 1, ?, ?, ?)",
                {loanId, userId, amount, status, createdAt, createdAt})
            .lastId;
    }
};

// The rate is stored as text in demo_meta; days times rate is rounded to whole cents with halves
// going up, e.g. 1 day at 0.125 is 12.5 cents, which becomes 13 cents, 0.13.
TEST_F(FinesTest, FineIsDaysTimesRateInWholeCentsWithHalvesUp) {
    struct Case {
        int64_t days;
        const char* rate;
        double fine;
    };
    for (const Case& c : std::vector<Case>{{3, "5", 15},
                                           {3, "2.5", 7.5},
                                           {1, "0.125", 0.13},
                                           {0, "5", 0},
                                           {7, "0.1", 0.7},
                                           {1, "1.005", 1.0},  // 100.49999... cents: below the half
                                           {24, "5", 120}}) {
        setMeta("fine_per_day", c.rate);
        EXPECT_EQ(Fines(service->library()).fineFor(c.days), c.fine) << c.days << " days at " << c.rate;
    }
}

TEST_F(FinesTest, MoneyTextHasSymbolGroupsAndTwoDecimals) {
    struct Case {
        double amount;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{5, "₱5.00"},
                                           {0, "₱0.00"},
                                           {15, "₱15.00"},
                                           {7.5, "₱7.50"},
                                           {0.125, "₱0.13"},
                                           {1.005, "₱1.00"},  // stored just below the half
                                           {100.01, "₱100.01"},
                                           {999.995, "₱1,000.00"},  // stored just above the half
                                           {1234.5, "₱1,234.50"},
                                           {1234567.891, "₱1,234,567.89"}})
        EXPECT_EQ(Fines(service->library()).money(c.amount), c.text) << c.amount;

    // The symbol comes from demo_meta and may be any text; it goes straight before the digits with
    // no space.
    setMeta("currency_symbol", "US$");
    EXPECT_EQ(Fines(service->library()).money(1000), "US$1,000.00");
}

TEST_F(FinesTest, PayingAFineSettlesItForTheCaller) {
    const std::string librarian = signIn(kLibrarian);
    // Fixing the clock makes paid_at and updated_at predictable.
    clock->set(at("2026-11-05 14:30:00"));
    Answer paid = call("POST", "/fines/2/pay", {{"note", "  cash at desk  "}}, librarian);
    ASSERT_EQ(paid.status, 200) << paid.body.dump();
    EXPECT_EQ(paid.body["message"], "Fine marked as paid.");
    EXPECT_EQ(paid.body["unpaid_total"], 0);  // the patron's only unpaid fine

    const Json& fine = paid.body["data"];
    EXPECT_EQ(fine["id"], 2);
    EXPECT_EQ(fine["loan_id"], 3);
    EXPECT_EQ(fine["amount"], 5);
    EXPECT_EQ(fine["days_overdue"], 1);
    EXPECT_EQ(fine["status"], "paid");
    // The answer writes times with a T between date and time, while the stored row keeps a space.
    EXPECT_EQ(fine["paid_at"], "2026-11-05T14:30:00");
    EXPECT_EQ(fine["note"], "cash at desk");
    // The row stores the settling user's id, and the answer shows that user's name instead.
    EXPECT_EQ(fine["handled_by"], service->db().value("SELECT name FROM users WHERE id = 2"));
    // The expected book is reached through loan 3, its copy and that copy's book.
    Row book = service->db().get(
        "SELECT b.id, b.title FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
        "JOIN books b ON b.id = c.book_id WHERE l.id = 3");
    EXPECT_EQ(fine["book"], (Json{{"id", book["id"]}, {"title", book["title"]}}));

    Row stored = fineRow(2);
    EXPECT_EQ(stored["status"], "paid");
    EXPECT_EQ(stored["handled_by"], 2);
    EXPECT_EQ(stored["paid_at"], "2026-11-05 14:30:00");
    EXPECT_EQ(stored["updated_at"], "2026-11-05 14:30:00");
}

// A note of only spaces trims to empty and is stored as null; paid_at is filled from the fixture's
// clock even when waiving, and handled_by is the admin's id, 1.
TEST_F(FinesTest, WaivingWithoutANoteStoresNullButRecordsWhoAndWhen) {
    const std::string admin = signIn(kAdmin);
    Answer waived = call("POST", "/fines/1/waive", {{"note", "   "}}, admin);
    ASSERT_EQ(waived.status, 200) << waived.body.dump();
    EXPECT_EQ(waived.body["message"], "Fine waived.");
    EXPECT_EQ(waived.body["data"]["status"], "waived");
    EXPECT_TRUE(waived.body["data"]["note"].is_null());
    EXPECT_EQ(waived.body["data"]["paid_at"], "2026-11-05T10:00:00");
    EXPECT_EQ(fineRow(1)["handled_by"], 1);
    EXPECT_EQ(waived.body["unpaid_total"], 0);
}

TEST_F(FinesTest, SettledFinesAndMissingOnesAreRefusedWithoutWriting) {
    const std::string librarian = signIn(kLibrarian);
    ASSERT_EQ(call("POST", "/fines/1/waive", {}, librarian).status, 200);
    ASSERT_EQ(call("POST", "/fines/2/pay", {}, librarian).status, 200);
    const Row waived = fineRow(1), paid = fineRow(2);

    // Moving the clock means any write would change updated_at, so the equal rows below show the
    // refusals wrote nothing.
    clock->set(at("2026-11-06 09:00:00"));
    // A settled fine is refused with 422 and the error filed under "fine", whichever way it was
    // settled.
    expectRefusal(call("POST", "/fines/1/pay", {{"note", "again"}}, librarian), 422, "This fine is already waived.",
                  "fine");
    expectRefusal(call("POST", "/fines/2/waive", {}, librarian), 422, "This fine is already paid.", "fine");
    EXPECT_EQ(fineRow(1), waived);
    EXPECT_EQ(fineRow(2), paid);

    expectRefusal(call("POST", "/fines/999/pay", {}, librarian), 404, "Not found.");
    // An id that is not a number is treated like a missing fine.
    expectRefusal(call("POST", "/fines/abc/waive", {}, librarian), 404, "Not found.");
}

TEST_F(FinesTest, OnlyStaffSettleFines) {
    const Row before = fineRow(1);
    // A signed-in patron gets 403, while a call with no token gets 401.
    expectRefusal(call("POST", "/fines/1/pay", {}, signIn(number(7))), 403, "Only librarians can do this.");
    expectRefusal(call("POST", "/fines/1/waive", {}), 401, "Unauthenticated.");
    EXPECT_EQ(fineRow(1), before);
}

// The demo library gives patron 7 a total of 120 and patron 3 none; the paid fine added below is
// left out.
TEST_F(FinesTest, UnpaidTotalCountsOnlyUnpaidFinesInWholeCents) {
    EXPECT_EQ(Fines(service->library()).unpaidFines(7), 120);
    EXPECT_EQ(Fines(service->library()).unpaidFines(3), 0);
    addFine(3, 2, 0.1, "unpaid", "2026-11-01 10:00:00");
    addFine(3, 3, 0.2, "unpaid", "2026-11-02 10:00:00");
    addFine(3, 4, 50, "paid", "2026-11-03 10:00:00");
    EXPECT_EQ(Fines(service->library()).unpaidFines(3), 0.3);  // not 0.30000000000000004
}

TEST_F(FinesTest, FineListPutsUnpaidFirstThenNewestAndStopsAtFifty) {
    // 60 fines of patron 3, the settled ones raised later than every unpaid one.
    for (int i = 0; i < 60; ++i) {
        // Every third fine (i = 0, 3, ..., 57) is unpaid, 20 in all; the other 40 alternate
        // between paid for odd i and waived for even i.
        const bool unpaid = i % 3 == 0;
        // Unpaid fines fall on days 1 to 20 and settled ones on days 21 to 30, zero-padded so the
        // text timestamps sort as times; copy and amount are both 1 + i.
        addFine(3, 1 + i % 60, 1 + i, unpaid ? "unpaid" : (i % 2 ? "paid" : "waived"),
                "2026-10-" + zeroPad(unpaid ? 1 + i / 3 : 21 + i / 6, 2) + " 10:00:00");
    }
    Json list = Fines(service->library()).finesOf(3);
    // With 20 unpaid and 40 settled, the cap of 50 leaves room for every unpaid fine and 30
    // settled ones.
    ASSERT_EQ(list.size(), 50u);
    size_t firstSettled = 0;
    while (firstSettled < list.size() && list[firstSettled]["status"] == "unpaid") ++firstSettled;
    EXPECT_EQ(firstSettled, 20u);  // all 20 unpaid ones lead
    for (size_t i = firstSettled; i < list.size(); ++i) EXPECT_NE(list[i]["status"], "unpaid");
    // Within the unpaid group and within the settled group, created_at must not rise; the pair
    // across the boundary is skipped.
    for (size_t i = 1; i < list.size(); ++i)
        if ((list[i]["status"] == "unpaid") == (list[i - 1]["status"] == "unpaid")) {
            EXPECT_GE(list[i - 1]["created_at"].get<std::string>(), list[i]["created_at"].get<std::string>());
        }
    EXPECT_TRUE(list[0]["book"].is_object());
    // addFine never sets handled_by, and the first entry is an unpaid fine.
    EXPECT_TRUE(list[0]["handled_by"].is_null());
}

}  // namespace
}  // namespace tomewright::testing
