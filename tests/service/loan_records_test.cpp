// The loan record on the demo loans, and the reservation record's place in line.
#include <gtest/gtest.h>

#include "service/core/values.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// The demo store opened on its built-on day: open loans run from 5 days late to 6 days ahead.
class LoanRecordsTest : public ServiceTest {
protected:
    void setMeta(const std::string& key, const std::string& value) {
        service->db().run("INSERT OR REPLACE INTO demo_meta (key, value) VALUES (?, ?)", {key, value});
    }
};

TEST_F(LoanRecordsTest, DaysLateAndAccruedFineFollowTheLoanState) {
    struct Case {
        int64_t loan;
        bool open;
        int64_t daysLate;
        double accrued;
        Json fine;
    };
    // Open loans accrue the days late times the daily rate (5 days × 5 = 25). Returned loans
    // accrue nothing and show the fine raised on return instead (24 days × 5 = 120 for loan 1). A
    // loan returned on or before its due date has no fine.
    const std::vector<Case> cases = {
        {5, true, 5, 25, nullptr},                                              // 5 days late
        {7, true, 2, 10, nullptr},                                              // 2 days late
        {8, true, 1, 5, nullptr},                                               // due yesterday
        {9, true, 0, 0, nullptr},                                               // due today
        {15, true, 0, 0, nullptr},                                              // due in 6 days
        {1, false, 24, 0, {{"id", 1}, {"amount", 120}, {"status", "unpaid"}}},  // returned 24 days late
        {3, false, 1, 0, {{"id", 2}, {"amount", 5}, {"status", "unpaid"}}},     // returned a day late
        {4, false, 0, 0, nullptr},                                              // returned on the due date
        {2, false, 0, 0, nullptr},                                              // returned early
    };
    for (const Case& c : cases) {
        Json record = Loans(service->library()).loanById(c.loan);
        // A loan counts as open exactly when returned_at is null.
        EXPECT_EQ(record["returned_at"].is_null(), c.open) << c.loan;
        EXPECT_EQ(record["days_late"], c.daysLate) << c.loan;
        EXPECT_EQ(record["accrued_fine"], c.accrued) << c.loan;
        EXPECT_EQ(record["fine"], c.fine) << c.loan;
    }

    // The rate of today counts for loans still out; fines already raised keep their amount.
    setMeta("fine_per_day", "2.5");
    EXPECT_EQ(Loans(service->library()).loanById(5)["accrued_fine"], 12.5);
    EXPECT_EQ(Loans(service->library()).loanById(1)["fine"]["amount"], 120);
    // With a rate of zero the loan is still counted late, but it accrues nothing.
    setMeta("fine_per_day", "0");
    EXPECT_EQ(Loans(service->library()).loanById(5)["days_late"], 5);
    EXPECT_EQ(Loans(service->library()).loanById(5)["accrued_fine"], 0);
}

TEST_F(LoanRecordsTest, OpenLoansGrowLateWhileReturnedOnesKeepTheirCount) {
    // Loan 8 was due yesterday; it comes back today.
    service->db().run("UPDATE loans SET returned_at = '2026-11-05 16:00:00' WHERE id = 8");
    // Three days on, the returned loan still counts the single day it was late when it came back.
    clock->set(at("2026-11-08 10:00:00"));
    Json returned = Loans(service->library()).loanById(8);
    EXPECT_EQ(returned["days_late"], 1);
    EXPECT_EQ(returned["accrued_fine"], 0);
    // Timestamps in the record use a "T" between date and time.
    EXPECT_EQ(returned["returned_at"], "2026-11-05T16:00:00");
    // Loan 9 is still out, so its lateness grows with the clock: 3 days × 5 = 15.
    EXPECT_EQ(Loans(service->library()).loanById(9)["days_late"], 3);  // was due on the 5th, still out on the 8th
    EXPECT_EQ(Loans(service->library()).loanById(9)["accrued_fine"], 15);
}

TEST_F(LoanRecordsTest, RecordCarriesCopyBookAndBorrower) {
    Row expected = service->db().get(
        "SELECT l.borrowed_at, l.due_at, c.id AS copy_id, c.accession_number, b.id AS book_id, b.title, b.author, "
        "b.cover_url, b.shelf_location, u.id AS user_id, u.name, u.library_number, u.category "
        "FROM loans l JOIN book_copies c ON c.id = l.book_copy_id JOIN books b ON b.id = c.book_id "
        "JOIN users u ON u.id = l.user_id WHERE l.id = 7");
    Json record = Loans(service->library()).loanById(7);
    std::vector<std::string> keys;
    for (const auto& [k, v] : record.items()) keys.push_back(k);
    // The record's keys come in this fixed order.
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "reference", "borrowed_at", "due_at", "returned_at", "days_late",
                                              "fine", "accrued_fine", "copy", "book", "patron"}));
    EXPECT_EQ(record["id"], 7);
    EXPECT_EQ(record["reference"], "L-00007");
    EXPECT_EQ(record["borrowed_at"], recordTimestamp(expected["borrowed_at"]));
    // The due date is given as a date only.
    EXPECT_EQ(record["due_at"], "2026-11-03");
    // The copy code is "TW-" followed by the accession number.
    EXPECT_EQ(record["copy"], (Json{{"id", expected["copy_id"]},
                                    {"code", "TW-" + expected["accession_number"].get<std::string>()},
                                    {"accession_number", expected["accession_number"]}}));
    EXPECT_EQ(record["copy"]["code"], "TW-000014");
    EXPECT_EQ(record["book"], (Json{{"id", expected["book_id"]},
                                    {"title", expected["title"]},
                                    {"author", expected["author"]},
                                    {"cover_url", expected["cover_url"]},
                                    {"shelf_location", expected["shelf_location"]}}));
    EXPECT_EQ(record["patron"], (Json{{"id", 8},
                                      {"name", expected["name"]},
                                      {"library_number", expected["library_number"]},
                                      {"category", expected["category"]}}));
}

TEST_F(LoanRecordsTest, ReferencePadsToFiveDigitsAndShowsLongerIdsInFull) {
    // An explicit id of six digits checks that references longer than five digits are shown in
    // full.
    service->db().run(
        "INSERT INTO loans (id, book_copy_id, user_id, borrowed_at, due_at, created_at, updated_at) "
        "VALUES (123456, 2, 3, '2026-11-05 09:00:00', '2026-11-12 00:00:00', '2026-11-05 09:00:00', "
        "'2026-11-05 09:00:00')");
    EXPECT_EQ(Loans(service->library()).loanById(123456)["reference"], "L-123456");
    EXPECT_EQ(Loans(service->library()).loanById(12)["reference"], "L-00012");
    // Looking up a loan id that does not exist throws an ApiError with status 404 instead of
    // returning an empty record.
    try {
        Loans(service->library()).loanById(99999);
        ADD_FAILURE() << "a missing loan has no record";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.status(), 404);
    }
}

TEST_F(LoanRecordsTest, WaitingReservationsRankByPositionAndMoveUp) {
    Database& db = service->db();
    const char* insert =
        "INSERT INTO reservations (user_id, book_id, status, position, created_at, updated_at) "
        "VALUES (?, 5, 'waiting', ?, '2026-11-05 09:00:00', '2026-11-05 09:00:00')";
    // A cancelled reservation at position 1, and a waiting one for another book, sit outside this
    // book's line and must not change any rank.
    db.run(
        "INSERT INTO reservations (user_id, book_id, status, position, created_at, updated_at) "
        "VALUES (6, 5, 'cancelled', 1, '2026-11-04 09:00:00', '2026-11-04 09:00:00')");
    const int64_t second = db.run(insert, {3, 2}).lastId;
    const int64_t fifth = db.run(insert, {4, 5}).lastId;
    const int64_t seventh = db.run(insert, {5, 7}).lastId;
    // Another book's queue does not count.
    db.run(
        "INSERT INTO reservations (user_id, book_id, status, position, created_at, updated_at) "
        "VALUES (6, 6, 'waiting', 1, '2026-11-05 09:00:00', '2026-11-05 09:00:00')");

    // The row joins in the book and borrower columns that reservationRecord reads. withPatron
    // decides whether a "patron" object is added.
    auto record = [&](int64_t id, bool withPatron = false) {
        Row row = db.get(
            "SELECT r.*, b.title, b.author, b.cover_url, b.call_number, b.shelf_location, u.name AS patron_name, "
            "u.library_number AS patron_library_number FROM reservations r JOIN books b ON b.id = r.book_id "
            "JOIN users u ON u.id = r.user_id WHERE r.id = ?",
            {id});
        return Reservations(service->library()).reservationRecord(row, withPatron);
    };
    // Rank is the place among waiting reservations for the same book, ordered by position:
    // positions 2, 5 and 7 give ranks 1, 2 and 3.
    EXPECT_EQ(record(second)["rank"], 1);
    EXPECT_EQ(record(fifth)["rank"], 2);
    EXPECT_EQ(record(seventh)["rank"], 3);

    db.run(
        "UPDATE reservations SET status = 'ready', ready_at = '2026-11-05 10:00:00', "
        "expires_at = '2026-11-08 23:59:59' WHERE id = ?",
        {second});
    Json ready = record(second, true);
    // A reservation that is ready has no rank but keeps its stored position.
    EXPECT_TRUE(ready["rank"].is_null());
    EXPECT_EQ(ready["position"], 2);
    EXPECT_EQ(ready["status"], "ready");
    EXPECT_EQ(ready["ready_at"], "2026-11-05T10:00:00");
    EXPECT_EQ(ready["expires_at"], "2026-11-08T23:59:59");
    EXPECT_EQ(ready["book"]["id"], 5);
    EXPECT_EQ(ready["book"]["title"], db.value("SELECT title FROM books WHERE id = 5"));
    EXPECT_EQ(
        ready["patron"],
        (Json{{"id", 3}, {"name", db.value("SELECT name FROM users WHERE id = 3")}, {"library_number", number(3)}}));
    // Once the first one leaves the waiting line, the others move up to ranks 1 and 2.
    EXPECT_EQ(record(fifth)["rank"], 1);
    EXPECT_EQ(record(seventh)["rank"], 2);
    EXPECT_FALSE(record(fifth).contains("patron"));
}

}  // namespace
}  // namespace tomewright::testing
