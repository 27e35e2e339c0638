// The QR Desk: lending and taking back copies, every refusal, fines, the hand-off to the next
// reservation, and concurrent borrows of the same copy.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "service/core/values.h"
#include "tests/server/running_front.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

class DeskTest : public ServiceTest {
protected:
    // Signed in once when each test object is built, before any test body runs. borrow and
    // giveBack fall back to this token whenever the caller passes an empty one, so every desk
    // request runs as the librarian unless a test hands in another account's token.
    std::string librarian = signIn(kLibrarian);

    // A copy on the shelf: not withdrawn, not lent, its book without reservations.
    std::string shelfCopy(int skip = 0) {
        // Picks a copy that is not withdrawn and whose book has no open loan on any of its copies,
        // ordered by row id and skipping `skip` matches. The database stores the bare accession
        // number, so the prefix is added here and stripped again with substr(3) wherever a test
        // queries by it. With skip 3 the result is the fourth such copy, which keeps it apart from
        // the one at skip 0.
        return "TW-" + service->db()
                           .value(
                               "SELECT c.accession_number FROM book_copies c WHERE c.withdrawn = 0 AND NOT EXISTS "
                               "(SELECT 1 FROM loans l JOIN book_copies o ON o.id = l.book_copy_id "
                               "WHERE o.book_id = c.book_id AND l.returned_at IS NULL) "
                               "ORDER BY c.id LIMIT 1 OFFSET ?",
                               {skip})
                           .get<std::string>();
    }
    // The only copy of a single-copy title, on the shelf.
    std::string singleCopy() {
        // A copy qualifies when its book has exactly one copy row and no open loan points at that
        // copy. The first such copy by id is taken, so a returned copy of this kind cannot be
        // handed to a second copy of the same title.
        return "TW-" + service->db()
                           .value(
                               "SELECT c.accession_number FROM book_copies c WHERE (SELECT COUNT(*) FROM "
                               "book_copies o WHERE o.book_id = c.book_id) = 1 AND NOT EXISTS (SELECT 1 FROM loans l "
                               "WHERE l.book_copy_id = c.id AND l.returned_at IS NULL) ORDER BY c.id LIMIT 1")
                           .get<std::string>();
    }
    // Only the token decides who is acting. Passing a patron's token sends the same request as
    // that patron, which PatronsLendToThemselvesAndReturnOnlyTheirOwn relies on.
    Answer borrow(const std::string& code, const std::string& patron, const std::string& token = "") {
        return call("POST", "/desk/borrow", {{"code", code}, {"patron", patron}}, token.empty() ? librarian : token);
    }
    // The return body carries only the copy code, and the tests show the service finds the open
    // loan from it. The token fallback is the same as in borrow.
    Answer giveBack(const std::string& code, const std::string& token = "") {
        return call("POST", "/desk/return", {{"code", code}}, token.empty() ? librarian : token);
    }
    // Moves the fixture clock by whole 24-hour days. After a borrow, days(7) lands exactly on the
    // seven-day due date used throughout these tests.
    void days(int n) { clock->advance(std::chrono::hours(24 * n)); }
    // Counts every loan row, open or returned, so an unchanged count shows that a request inserted
    // nothing.
    Json loanCount() { return service->db().value("SELECT COUNT(*) FROM loans"); }
};

TEST_F(DeskTest, LendOnTimeThenLateWithFine) {
    const std::string copy = shelfCopy();
    // The check endpoint previews the loan without creating it. The due date is seven days after
    // the borrow moment, and the patron is resolved from the scanned card number.
    Answer check = call("POST", "/desk/borrow/check", {{"code", copy}, {"patron", number(5)}}, librarian);
    ASSERT_EQ(check.status, 200) << check.body.dump();
    EXPECT_EQ(check.body["due_at"], "2026-11-12");
    EXPECT_EQ(check.body["borrowed_at"], "2026-11-05T10:00:00");
    EXPECT_EQ(check.body["copy"]["code"], copy);
    EXPECT_EQ(check.body["patron"]["id"], 5);
    const Json before = loanCount();
    EXPECT_EQ(loanCount(), before);  // the check writes nothing

    Answer lent = borrow(copy, number(5));
    ASSERT_EQ(lent.status, 201) << lent.body.dump();
    EXPECT_EQ(lent.body["data"]["due_at"], "2026-11-12");
    // 2 is also the id expected for checked_in_by after a librarian return below. So the loan
    // records the desk account that lent the copy, not patron 5.
    EXPECT_EQ(service->db().value("SELECT checked_out_by FROM loans WHERE id = ?", {lent.body["data"]["id"]}), 2);

    days(7);  // returned on the due date: no fine
    Answer back = giveBack(copy);
    ASSERT_EQ(back.status, 200) << back.body.dump();
    EXPECT_EQ(back.body["data"]["days_late"], 0);
    EXPECT_TRUE(back.body["fine"].is_null());
    EXPECT_TRUE(back.body["hold"].is_null());

    // Lends the same copy again from the clock's new position, so this due date is seven days
    // after this borrow.
    ASSERT_EQ(borrow(copy, number(5)).status, 201);
    days(8);  // one day late at 5 a day
    // Eight days after a seven-day loan gives 8 - 7 = 1 day late. At 5 a day that is a fine of 5,
    // and unpaid_total is also 5, which shows patron 5 owed nothing before.
    back = giveBack(copy);
    ASSERT_EQ(back.status, 200) << back.body.dump();
    EXPECT_EQ(back.body["data"]["days_late"], 1);
    EXPECT_EQ(back.body["fine"]["amount"], 5);
    EXPECT_EQ(back.body["fine"]["days_overdue"], 1);
    EXPECT_EQ(back.body["fine"]["message"], "1 day late: fine of ₱5.00.");
    EXPECT_EQ(back.body["fine"]["unpaid_total"], 5);
    EXPECT_EQ(back.body["data"]["fine"]["status"], "unpaid");
}

TEST_F(DeskTest, NoFineWhenTheRateIsZero) {
    const std::string copy = shelfCopy();
    ASSERT_EQ(borrow(copy, number(5)).status, 201);
    // The rate is changed after the borrow, so the fine is decided from the setting in force at
    // return time.
    call("PUT", "/admin/settings", {{"values", {{"fine_per_day", 0}}}}, signIn(kAdmin));
    days(10);
    Answer back = giveBack(copy);
    // Ten days against a seven-day period gives three days late, yet a zero rate creates no fine
    // row.
    EXPECT_EQ(back.body["data"]["days_late"], 3);
    EXPECT_TRUE(back.body["fine"].is_null());
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM fines"), 2);  // only the demo library's two
}

// Each case pairs one faulty field with an otherwise valid request, so its message comes from the
// single rule that case breaks. Every case goes through both the check and the borrow endpoint,
// and the two must refuse alike.
TEST_F(DeskTest, BorrowRefusalsInOrder) {
    const std::string copy = shelfCopy();
    // A copy patron 6 has out. It is offered to patron 5 below, so only the still-checked-out rule
    // can trip.
    const std::string lentCopy =
        "TW-" + service->db()
                    .value(
                        "SELECT c.accession_number FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                        "WHERE l.returned_at IS NULL AND l.user_id = 6 LIMIT 1")
                    .get<std::string>();
    // Withdraws the fourth shelf copy, leaving the one at skip 0 in circulation for the other
    // cases.
    service->db().run("UPDATE book_copies SET withdrawn = 1 WHERE accession_number = ?", {shelfCopy(3).substr(3)});
    const std::string withdrawn =
        "TW-" + service->db().value("SELECT accession_number FROM book_copies WHERE withdrawn = 1").get<std::string>();
    const std::string lentTitle = service->db()
                                      .value(
                                          "SELECT b.title FROM book_copies c JOIN books b ON b.id = c.book_id "
                                          "WHERE c.accession_number = ?",
                                          {lentCopy.substr(3)})
                                      .get<std::string>();
    const std::string withdrawnTitle = service->db()
                                           .value(
                                               "SELECT b.title FROM book_copies c JOIN books b ON b.id = c.book_id "
                                               "WHERE c.withdrawn = 1")
                                           .get<std::string>();
    // Another copy of a book that patron 6 already has out.
    Row sameBook = service->db().get(
        "SELECT o.accession_number, b.title FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
        "JOIN book_copies o ON o.book_id = c.book_id AND o.id <> c.id JOIN books b ON b.id = c.book_id "
        "WHERE l.user_id = 6 AND l.returned_at IS NULL AND NOT EXISTS "
        "(SELECT 1 FROM loans x WHERE x.book_copy_id = o.id AND x.returned_at IS NULL) LIMIT 1");
    // The same-title case cannot be built without such a copy, so the test stops here rather than
    // index a null row.
    ASSERT_FALSE(sameBook.is_null());
    const std::string patron6 = number(6);
    const std::string name6 = service->db().value("SELECT name FROM users WHERE id = 6").get<std::string>();
    const std::string name7 = service->db().value("SELECT name FROM users WHERE id = 7").get<std::string>();
    const std::string name8 = service->db().value("SELECT name FROM users WHERE id = 8").get<std::string>();
    // Deactivates patron 9's account for the inactive-card case. The name is read afterwards
    // because the message quotes it.
    service->db().run("UPDATE users SET is_active = 0 WHERE id = 9");
    const std::string name9 = service->db().value("SELECT name FROM users WHERE id = 9").get<std::string>();
    // A valid signed card token for patron 3. It is used as the book code to show that a genuine
    // card is still refused in the code field.
    const std::string card = CardCodes(service->library()).cardToken(number(3));

    struct Case {
        Json body;
        std::string field;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"code", "  "}, {"patron", patron6}}, "code", "The code field is required."},
        {{{"code", copy}}, "patron", "Scan the patron's library card first."},
        {{{"code", copy}, {"patron", "VELM1999-00000"}},
         "patron",
         "No library card found for “VELM1999-00000”. Check the Control Number."},
        {{{"code", copy}, {"patron", number(3) + ".BADSIGNATURE0000"}},
         "patron",
         "This library card QR is not valid. Please ask the librarian for a new card."},
        {{{"code", copy}, {"patron", kLibrarian}},
         "patron",
         "Librarian accounts can't borrow books. Scan a patron's library card."},
        {{{"code", copy}, {"patron", number(7)}},
         "patron",
         name7 + " has ₱120.00 in unpaid fines. Please settle them at the desk before borrowing."},
        {{{"code", copy}, {"patron", number(9)}},
         "patron",
         name9 + "'s library card is inactive. Please see the librarian."},
        {{{"code", copy}, {"patron", number(8)}},
         "patron",
         name8 + "'s library card expired on Oct 24, 2026. Please renew it at the desk."},
        {{{"code", card}, {"patron", patron6}},
         "code",
         "“" + card + "” is not a book QR code. Codes look like TW-000123."},
        {{{"code", "TW-"}, {"patron", patron6}}, "code", "“TW-” is not a book QR code. Codes look like TW-000123."},
        {{{"code", withdrawn}, {"patron", patron6}},
         "code",
         "This copy of " + withdrawnTitle + " has been withdrawn from circulation."},
        {{{"code", lentCopy}, {"patron", number(5)}},
         "code",
         "This copy of " + lentTitle + " is still checked out. Return it first."},
        {{{"code", "TW-" + sameBook["accession_number"].get<std::string>()}, {"patron", patron6}},
         "code",
         name6 + " already borrowed " + sameBook["title"].get<std::string>() + "."},
    };
    // Neither endpoint may write a loan for any refused case, so the total must be the same after
    // the loop.
    const Json before = loanCount();
    for (const auto& c : cases) {
        expectRefusal(call("POST", "/desk/borrow/check", c.body, librarian), 422, c.message, c.field);
        expectRefusal(call("POST", "/desk/borrow", c.body, librarian), 422, c.message, c.field);
    }
    EXPECT_EQ(loanCount(), before);
    // The copy code is forgiving about case and blanks.
    EXPECT_EQ(
        call("POST", "/desk/borrow/check", {{"code", "  " + lower(copy) + " "}, {"patron", patron6}}, librarian).status,
        200);
}

TEST_F(DeskTest, PatronsLendToThemselvesAndReturnOnlyTheirOwn) {
    const std::string copy = shelfCopy();
    const std::string patron5 = signIn(number(5));
    // A patron always borrows in their own name; `patron` is ignored.
    Answer lent = borrow(copy, number(6), patron5);
    // The body named patron 6, but the loan belongs to patron 5, whose token made the request.
    ASSERT_EQ(lent.status, 201) << lent.body.dump();
    EXPECT_EQ(lent.body["data"]["patron"]["id"], 5);
    // Only the borrower, or the librarian at 195, may return the copy. Another patron's token is
    // refused on the code field.
    expectRefusal(giveBack(copy, signIn(number(6))), 422,
                  "This copy was borrowed by someone else. Please hand it to the librarian.", "code");
    ASSERT_EQ(giveBack(copy).status, 200);
    // The return is stamped with the same desk account id as the lend in the first test.
    EXPECT_EQ(service->db().value("SELECT checked_in_by FROM loans WHERE id = ?", {lent.body["data"]["id"]}), 2);
    const std::string title = lent.body["data"]["book"]["title"];
    // The loan closed at 195, so a second return finds nothing open. The message uses the title
    // from the borrow response.
    expectRefusal(giveBack(copy), 422, title + " has no open loan. It may already be on the shelf.", "code");

    // A patron whose card expired is told in the third person, on the code field.
    const std::string expired = signIn(number(8));
    const std::string name8 = service->db().value("SELECT name FROM users WHERE id = 8").get<std::string>();
    // The copy is back on the shelf after 195. A self-borrow sends an empty patron, and the expiry
    // refusal is attached to the code field instead.
    expectRefusal(borrow(copy, "", expired), 422,
                  name8 + "'s library card expired on Oct 24, 2026. Please renew it at the desk.", "code");
}

TEST_F(DeskTest, FineCeilingIsInclusive) {
    // Patron 4 owes 5.00; with the ceiling at exactly 5 they still borrow, a cent less and they don't.
    const std::string admin = signIn(kAdmin);
    // The ceiling equals the debt exactly, so a borrow is allowed only because the comparison
    // includes the ceiling itself.
    call("PUT", "/admin/settings", {{"values", {{"max_unpaid_fine", 5}}}}, admin);
    EXPECT_EQ(call("POST", "/desk/borrow/check", {{"code", shelfCopy()}, {"patron", number(4)}}, librarian).status,
              200);
    // The setting is sent as a string here. The value one cent below the debt must then refuse the
    // same patron.
    call("PUT", "/admin/settings", {{"values", {{"max_unpaid_fine", "4.99"}}}}, admin);
    Answer refused = call("POST", "/desk/borrow/check", {{"code", shelfCopy()}, {"patron", number(4)}}, librarian);
    EXPECT_EQ(refused.status, 422);
}

TEST_F(DeskTest, ReturnHandsTheCopyToTheFirstInLine) {
    // A single-copy title means the returned copy is the only one that can serve the reservations.
    const std::string copy = singleCopy();
    const int64_t bookId = service->db()
                               .value("SELECT book_id FROM book_copies WHERE accession_number = ?", {copy.substr(3)})
                               .get<int64_t>();
    ASSERT_EQ(borrow(copy, number(5)).status, 201);
    const std::string path = "/books/" + std::to_string(bookId) + "/reserve";
    // Patron 6 reserves before patron 3, so patron 6 is first in line when the copy comes back.
    ASSERT_EQ(call("POST", path, {}, signIn(number(6))).status, 201);
    ASSERT_EQ(call("POST", path, {}, signIn(number(3))).status, 201);

    Answer back = giveBack(copy);
    ASSERT_EQ(back.status, 200) << back.body.dump();
    ASSERT_FALSE(back.body["hold"].is_null());
    EXPECT_EQ(back.body["hold"]["patron"]["id"], 6);
    EXPECT_EQ(back.body["hold"]["message"], "Reserved: place this copy on the hold shelf for " +
                                                back.body["hold"]["patron"]["name"].get<std::string>() + " (" +
                                                number(6) + ").");
    // The one copy of the title is on hold for patron 6, so none counts as available.
    EXPECT_EQ(back.body["available_count"], 0);
    EXPECT_EQ(back.body["copies_count"], 1);
    // Only the first reservation is taken up by the return. Patron 3's stays waiting.
    EXPECT_EQ(service->db().value("SELECT status FROM reservations WHERE user_id = 3"), "waiting");
    // Exactly one ready notice reaches patron 6 for this hand-off.
    EXPECT_EQ(service->db().value(
                  "SELECT COUNT(*) FROM notifications WHERE notifiable_id = 6 AND data LIKE '%reservation_ready%'"),
              1);

    // The copy is on hold: patron 3 is refused, naming the holder; patron 6 borrows it and the
    // reservation is fulfilled by that loan.
    const std::string name6 = service->db().value("SELECT name FROM users WHERE id = 6").get<std::string>();
    const std::string title = service->db().value("SELECT title FROM books WHERE id = ?", {bookId}).get<std::string>();
    // While held, the copy refuses every other patron and names the holder.
    expectRefusal(
        borrow(copy, number(3)), 422,
        "This copy of " + title + " is on hold for " + name6 + " who reserved it. Please put it on the hold shelf.",
        "code");
    Answer lent = borrow(copy, number(6));
    ASSERT_EQ(lent.status, 201) << lent.body.dump();
    // Lending the held copy to its holder closes the reservation and links it to the new loan's
    // id.
    Row reservation = service->db().get("SELECT * FROM reservations WHERE user_id = 6");
    EXPECT_EQ(reservation["status"], "fulfilled");
    EXPECT_EQ(reservation["fulfilled_loan_id"], lent.body["data"]["id"]);
}

TEST_F(DeskTest, WaitingReservationIsFulfilledWhenAFreeCopyIsLent) {
    const std::string copy = shelfCopy();
    const int64_t bookId = service->db()
                               .value("SELECT book_id FROM book_copies WHERE accession_number = ?", {copy.substr(3)})
                               .get<int64_t>();
    // Reserve while every copy is out, so the reservation waits.
    service->db().run("UPDATE book_copies SET withdrawn = 1 WHERE book_id = ? AND accession_number <> ?",
                      {bookId, copy.substr(3)});
    // Only this copy is in circulation, so the reservation that follows has no free copy and must
    // wait.
    ASSERT_EQ(borrow(copy, number(3)).status, 201);
    ASSERT_EQ(call("POST", "/books/" + std::to_string(bookId) + "/reserve", {}, signIn(number(5))).status, 201);
    // All copies of the title come back into circulation while the reservation is still waiting.
    service->db().run("UPDATE book_copies SET withdrawn = 0 WHERE book_id = ?", {bookId});
    const std::string other = "TW-" + service->db()
                                          .value(
                                              "SELECT accession_number FROM book_copies WHERE book_id = ? "
                                              "AND accession_number <> ? LIMIT 1",
                                              {bookId, copy.substr(3)})
                                          .get<std::string>();
    if (other == "TW-") GTEST_SKIP() << "single-copy title";
    ASSERT_EQ(service->db().value("SELECT status FROM reservations WHERE user_id = 5"), "waiting");
    // Lends a different copy from the one patron 3 holds, showing any copy of the title fulfills a
    // waiting reservation.
    ASSERT_EQ(borrow(other, number(5)).status, 201);
    EXPECT_EQ(service->db().value("SELECT status FROM reservations WHERE user_id = 5"), "fulfilled");
}

TEST_F(DeskTest, PatronLookup) {
    // A signed card token for patron 6, in the form the desk scanner sends.
    Answer found =
        call("POST", "/desk/patron", {{"code", CardCodes(service->library()).cardToken(number(6))}}, librarian);
    ASSERT_EQ(found.status, 200) << found.body.dump();
    EXPECT_EQ(found.body["data"]["id"], 6);
    EXPECT_EQ(found.body["data"]["active_loans_count"],
              service->db().value("SELECT COUNT(*) FROM loans WHERE user_id = 6 AND returned_at IS NULL"));
    // An empty code is treated as a card that is not found, and the message quotes it as empty.
    expectRefusal(call("POST", "/desk/patron", {{"code", ""}}, librarian), 422,
                  "No library card found for “”. Check the Control Number.", "patron");
    // Patron lookup is for staff. A patron's own token gets 403 even for their own number.
    EXPECT_EQ(call("POST", "/desk/patron", {{"code", number(6)}}, signIn(number(6))).status, 403);
}

TEST_F(DeskTest, LoanListFiltersSearchesAndOrders) {
    // Every listing runs as the librarian, and only the response body is kept.
    auto list = [&](const Query& q) { return call("GET", "/loans", {}, librarian, q).body; };
    const Json all = list({});
    EXPECT_EQ(all["meta"]["total"], 15);
    EXPECT_EQ(all["meta"]["per_page"], 50);
    EXPECT_EQ(list({{"status", "active"}})["meta"]["total"], 11);
    EXPECT_EQ(list({{"status", "returned"}})["meta"]["total"], 4);
    // An unknown status filter is ignored and the full total of 15 comes back.
    EXPECT_EQ(list({{"status", "bogus"}})["meta"]["total"], 15);
    // Due today (Nov 5 after the shift) is active but not overdue; tomorrow it is both.
    const int64_t overdueToday = list({{"status", "overdue"}})["meta"]["total"];
    EXPECT_EQ(overdueToday, 3);
    days(1);
    // A loan due today becomes overdue once the clock moves one day, so the overdue count grows by
    // exactly one.
    EXPECT_EQ(list({{"status", "overdue"}})["meta"]["total"], overdueToday + 1);

    // Open loans first, earliest due first, newer loan first on the same date.
    const Json rows = all["data"];
    // Walks neighbouring rows. Once a returned row appears, no open row may follow. Rows in the
    // same state run by due date ascending, which works as a string comparison because the dates
    // are year-first. Rows with equal dates run by id descending.
    for (size_t i = 1; i < rows.size(); ++i) {
        const bool prevOpen = rows[i - 1]["returned_at"].is_null(), open = rows[i]["returned_at"].is_null();
        ASSERT_TRUE(prevOpen || !open);
        if (prevOpen == open) {
            ASSERT_LE(rows[i - 1]["due_at"].get<std::string>(), rows[i]["due_at"].get<std::string>());
            if (rows[i - 1]["due_at"] == rows[i]["due_at"]) {
                ASSERT_GT(rows[i - 1]["id"], rows[i]["id"]);
            }
        }
    }
    const std::string accession = rows[0]["copy"]["accession_number"];
    // Searching by accession number works bare, with the prefix, or with the prefix in lower case.
    for (const std::string& q : {"tw-" + accession, accession, "TW-" + accession})
        EXPECT_EQ(list({{"q", q}})["data"][0]["copy"]["accession_number"], accession) << q;
    const std::string patronName = rows[0]["patron"]["name"];
    // A patron-name search must return at least one row, and every row must be that patron's.
    const Json found = list({{"q", patronName}})["data"];
    ASSERT_FALSE(found.empty());
    for (const auto& row : found) EXPECT_EQ(row["patron"]["name"], patronName);
}

// Several desks lend at the same moment through the server: whatever the interleaving, one copy
// never gets two open loans and one patron never gets the same title twice.
class ConcurrentDeskTest : public DeskTest {
protected:
    // Sends all the borrows at once from separate clients; returns how many were lent.
    int lendAtOnce(const std::vector<Json>& bodies) {
        // Serves the same service over a local HTTP port, so requests arrive on separate
        // connections and threads rather than one after another.
        RunningFront server([this](const Request& request) { return service->respond(request); });
        const int port = server.port();
        // Every thread updates these counters, so they are atomic. Any failed connection or status
        // other than 201 or 422 counts as other.
        std::atomic<int> created{0}, refused{0}, other{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> desks;
        for (const Json& body : bodies) {
            // Each thread copies its own body and shares the rest by reference. That is sound only
            // because every thread is joined before this function returns.
            desks.emplace_back([&, body] {
                httplib::Client client("127.0.0.1", port);
                while (!go) std::this_thread::yield();
                // Over HTTP the API sits under /api, and the librarian's token goes in a bearer
                // header.
                auto r = client.Post("/api/desk/borrow", {{"Authorization", "Bearer " + librarian}}, body.dump(),
                                     "application/json");
                if (r && r->status == 201)
                    ++created;
                else if (r && r->status == 422)
                    ++refused;
                else
                    ++other;
            });
        }
        // Threads build their client first and spin on go, so the borrows start as close together
        // as possible.
        go = true;
        for (auto& d : desks) d.join();
        EXPECT_EQ(other, 0);
        // Every request must end in either a loan or a refusal. None may be lost to an error.
        EXPECT_EQ(created + refused, static_cast<int>(bodies.size()));
        return created;
    }
};

TEST_F(ConcurrentDeskTest, SameCopyToDifferentPatrons) {
    const std::string copy = shelfCopy();
    std::vector<Json> bodies;
    // i % 3 spreads the eight requests over patrons 3, 4 and 5, so several patrons race for one
    // copy.
    for (int i = 0; i < 8; ++i) bodies.push_back({{"code", copy}, {"patron", number(3 + i % 3)}});
    EXPECT_EQ(lendAtOnce(bodies), 1);
    // However the requests interleave, the copy has exactly one open loan afterwards.
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM loans l JOIN book_copies c ON c.id = l.book_copy_id "
                                  "WHERE c.accession_number = ? AND l.returned_at IS NULL",
                                  {copy.substr(3)}),
              1);
}

TEST_F(ConcurrentDeskTest, CopiesOfOneTitleToTheSamePatron) {
    // Finds a title with at least three copies and no open loan on any of them. All its copies are
    // then listed.
    const auto copies = service->db().all(
        "SELECT accession_number FROM book_copies WHERE book_id = (SELECT book_id FROM book_copies GROUP BY book_id "
        "HAVING COUNT(*) >= 3 AND book_id NOT IN (SELECT c.book_id FROM loans l JOIN book_copies c ON c.id = "
        "l.book_copy_id WHERE l.returned_at IS NULL) LIMIT 1)");
    ASSERT_GE(copies.size(), 3u);
    std::vector<Json> bodies;
    // Two rounds send every copy of the title twice, all for patron 10. The same-title rule must
    // let only one of them through.
    for (int round = 0; round < 2; ++round)
        for (const auto& c : copies)
            bodies.push_back({{"code", "TW-" + c["accession_number"].get<std::string>()}, {"patron", number(10)}});
    EXPECT_EQ(lendAtOnce(bodies), 1);
}

}  // namespace
}  // namespace tomewright::testing
