// Reading state: opening counts a session, the page reached, bookmarks, the saved shelf, and the
// patron's shelf overview.
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Signs in both roles before every test, so each test starts from the demo library with fresh
// tokens.
class ReadingTest : public ServiceTest {
protected:
    void SetUp() override {
        patron = signIn(number(5));  // a patron with no reading history in the demo library
        librarian = signIn(kLibrarian);
    }
    // Reads a single value as an integer. It is also used for plain values such as the saved page,
    // not only for counts.
    int64_t count(const std::string& sql, const Params& params = {}) {
        return service->db().value(sql, params).get<int64_t>();
    }
    std::string patron, librarian;
};

TEST_F(ReadingTest, OpeningCountsASessionAndRemembersWhereTheReaderWas) {
    // The read count is captured first so the check after three opens depends on the difference,
    // not on the demo data.
    const int64_t readsBefore = call("GET", "/ebooks/2", {}, patron).body["data"]["reads_count"];
    const std::string sessions = "SELECT COUNT(*) FROM reading_sessions WHERE user_id = 5 AND ebook_id = 2";
    const int64_t sessionsBefore = count(sessions);
    const Answer first = call("POST", "/ebooks/2/open", {}, patron);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    // The first open creates the progress row at page 0, with no bookmarks, and stamps
    // last_opened_at with the clock's time.
    EXPECT_EQ(first.body, (Json{{"page", 0}, {"bookmarks", Json::array()}}));
    const Row progress = service->db().get("SELECT * FROM reading_progress WHERE user_id = 5 AND ebook_id = 2");
    EXPECT_EQ(progress["page"], 0);
    EXPECT_EQ(progress["last_opened_at"], "2026-11-05 10:00:00");

    // The page is saved and the clock moves on two hours, so the next open's timestamp can be told
    // apart from the first.
    ASSERT_EQ(call("PUT", "/ebooks/2/progress", {{"page", 41}}, patron).status, 200);
    clock->advance(std::chrono::hours(2));
    const Answer again = call("POST", "/ebooks/2/open", {}, patron);
    EXPECT_EQ(again.body["page"], 41);  // the page before this open
    ASSERT_EQ(call("POST", "/ebooks/2/open", {}, patron).status, 200);
    // Opening reports the stored page and does not reset it. The stored page is still 41 after two
    // more opens.
    EXPECT_EQ(count("SELECT page FROM reading_progress WHERE user_id = 5 AND ebook_id = 2"), 41);
    EXPECT_EQ(service->db().value("SELECT last_opened_at FROM reading_progress WHERE user_id = 5 AND ebook_id = 2"),
              "2026-11-05 12:00:00");
    // Three opens, three sessions this month.
    EXPECT_EQ(call("GET", "/ebooks/2", {}, patron).body["data"]["reads_count"], readsBefore + 3);
    EXPECT_EQ(count(sessions), sessionsBefore + 3);

    // The detail's "me" block carries the caller's progress, with the timestamp in T form.
    const Json me = call("GET", "/ebooks/2", {}, patron).body["me"];
    EXPECT_EQ(me["page"], 41);
    EXPECT_EQ(me["last_opened_at"], "2026-11-05T12:00:00");
}

TEST_F(ReadingTest, ALentTitleOpensOnlyForItsBorrowerAndStaff) {
    const int64_t sessions = count("SELECT COUNT(*) FROM reading_sessions WHERE user_id = 5");
    // The refused open records neither a session nor a progress row.
    expectRefusal(call("POST", "/ebooks/38/open", {}, patron), 403, "Borrow this eBook first to read it.");
    EXPECT_EQ(count("SELECT COUNT(*) FROM reading_sessions WHERE user_id = 5"), sessions);
    EXPECT_EQ(count("SELECT COUNT(*) FROM reading_progress WHERE user_id = 5"), 0);
    // Staff can open a lent title without a loan, and the patron can open it once they have
    // borrowed it.
    EXPECT_EQ(call("POST", "/ebooks/38/open", {}, librarian).status, 200);
    ASSERT_EQ(call("POST", "/ebooks/38/borrow", {}, patron).status, 201);
    EXPECT_EQ(call("POST", "/ebooks/38/open", {}, patron).status, 200);
    expectRefusal(call("POST", "/ebooks/404/open", {}, patron), 404, "Not found.");
}

TEST_F(ReadingTest, PageValuesAreWholeNumbersFromZero) {
    struct Case {
        Json body;
        int64_t saved;  // -1: refused
    };
    // All the cases write to one progress row, so each accepted value overwrites the one before.
    // Decimals are cut toward zero (3.9 gives 3, "-0.5" gives 0 and is accepted). Numeric strings
    // are parsed. Negative, missing, null and non-numeric values get the same "required" message.
    const Case cases[] = {
        {{{"page", 0}}, 0},   {{{"page", 3.9}}, 3},    {{{"page", "12"}}, 12},    {{{"page", -1}}, -1},
        {Json::object(), -1}, {{{"page", "abc"}}, -1}, {{{"page", nullptr}}, -1}, {{{"page", "-0.5"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Answer saved = call("PUT", "/ebooks/3/progress", c.body, patron);
        if (c.saved < 0) {
            expectRefusal(saved, 422, "The page field is required.", "page");
            continue;
        }
        EXPECT_EQ(saved.status, 200);
        EXPECT_EQ(saved.body, (Json{{"ok", true}}));
        EXPECT_EQ(count("SELECT page FROM reading_progress WHERE user_id = 5 AND ebook_id = 3"), c.saved);
    }
    // Bookmark pages follow the same rule.
    expectRefusal(call("POST", "/ebooks/3/bookmarks", {{"page", -2}}, patron), 422, "The page field is required.",
                  "page");
    // A progress save needs no loan and makes the row when the title was never opened.
    ASSERT_EQ(call("PUT", "/ebooks/38/progress", {{"page", 1}}, patron).status, 200);
    // A progress row created by a save gets last_opened_at set to the current time.
    EXPECT_EQ(service->db().value("SELECT last_opened_at FROM reading_progress WHERE user_id = 5 AND ebook_id = 38"),
              "2026-11-05 10:00:00");
}

TEST_F(ReadingTest, BookmarksAndTheShelfToggle) {
    // Pages are bookmarked out of order to show that the list comes back ascending.
    for (int page : {30, 4, 12}) {
        const Answer marked = call("POST", "/ebooks/4/bookmarks", {{"page", page}}, patron);
        ASSERT_EQ(marked.status, 200);
        EXPECT_EQ(marked.body["bookmarked"], true);
    }
    EXPECT_EQ(call("POST", "/ebooks/4/open", {}, patron).body["bookmarks"], Json::array({4, 12, 30}));
    // Posting a page that is already bookmarked removes it and returns the remaining list.
    const Answer unmarked = call("POST", "/ebooks/4/bookmarks", {{"page", 12}}, patron);
    EXPECT_EQ(unmarked.body, (Json{{"bookmarked", false}, {"bookmarks", Json::array({4, 30})}}));

    // The shelf endpoint toggles: the second call removes the row, leaving none.
    EXPECT_EQ(call("POST", "/ebooks/4/shelf", {}, patron).body, (Json{{"saved", true}}));
    EXPECT_EQ(call("GET", "/ebooks/4", {}, patron).body["me"]["saved"], true);
    EXPECT_EQ(call("POST", "/ebooks/4/shelf", {}, patron).body, (Json{{"saved", false}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM shelf_items WHERE user_id = 5"), 0);
}

TEST_F(ReadingTest, ShelfGathersEverythingOfTheCaller) {
    ASSERT_EQ(call("POST", "/ebooks/6/shelf", {}, patron).status, 200);
    // The one-minute steps give each action its own timestamp, so the newest-first orders are
    // fixed.
    clock->advance(std::chrono::minutes(1));
    ASSERT_EQ(call("POST", "/ebooks/9/shelf", {}, patron).status, 200);
    ASSERT_EQ(call("POST", "/ebooks/9/open", {}, patron).status, 200);
    clock->advance(std::chrono::minutes(1));
    ASSERT_EQ(call("PUT", "/ebooks/6/progress", {{"page", 7}}, patron).status, 200);
    ASSERT_EQ(call("POST", "/ebooks/9/bookmarks", {{"page", 5}}, patron).status, 200);
    ASSERT_EQ(call("POST", "/ebooks/6/bookmarks", {{"page", 2}}, patron).status, 200);
    // Sets a two-day loan length on title 39 before the patron borrows it, so due_at is two days
    // after the borrowing time.
    ASSERT_EQ(call("PUT", "/ebooks/39", {{"loan_days", 2}}, librarian).status, 200);
    ASSERT_EQ(call("POST", "/ebooks/39/borrow", {}, patron).status, 201);
    // Someone else holds the ordinance; the patron waits, then is offered it.
    const std::string other = signIn(number(6));
    ASSERT_EQ(call("POST", "/ebooks/38/borrow", {}, other).status, 201);
    ASSERT_EQ(call("POST", "/ebooks/38/waitlist", {}, patron).status, 201);
    // The return offers title 38 to the waiting patron.
    ASSERT_EQ(call("POST", "/ebooks/38/return", {}, other).status, 200);

    // The last day of the loan of 39, the offer still open.
    clock->set(at("2026-11-07 08:00:00"));
    const Answer shelf = call("GET", "/shelf", {}, patron);
    ASSERT_EQ(shelf.status, 200) << shelf.body.dump();
    const Json& s = shelf.body;
    std::vector<std::string> keys;
    // The keys are compared in order, so the response's key order is checked as well as the set of
    // keys.
    for (const auto& [key, value] : s.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"loans", "saved", "history", "bookmarks", "reservations", "fines",
                                              "unpaid_fines", "ebook_loans", "ebook_waitlist"}));
    ASSERT_EQ(s["saved"].size(), 2u);
    EXPECT_EQ(s["saved"][0]["id"], 9);  // newest first
    EXPECT_FALSE(s["saved"][0].contains("reads_count"));
    ASSERT_EQ(s["history"].size(), 2u);
    // Title 6 leads because its progress save came a minute after title 9 was opened.
    EXPECT_EQ(s["history"][0]["ebook"]["id"], 6);  // most recently opened or read first
    EXPECT_EQ(s["history"][0]["page"], 7);
    EXPECT_EQ(s["history"][0]["last_opened_at"], "2026-11-05T10:02:00");
    ASSERT_EQ(s["bookmarks"].size(), 2u);
    EXPECT_EQ(s["bookmarks"][0]["ebook"]["id"], 6);  // by title id, then page
    EXPECT_EQ(s["bookmarks"][0]["page"], 2);
    ASSERT_EQ(s["ebook_loans"].size(), 1u);
    EXPECT_EQ(s["ebook_loans"][0]["ebook"]["id"], 39);
    EXPECT_EQ(s["ebook_loans"][0]["due_at"], "2026-11-07T10:02:00");
    EXPECT_EQ(s["ebook_loans"][0]["days_left"], 0);
    ASSERT_EQ(s["ebook_waitlist"].size(), 1u);
    // A rank of 0 means the patron is first in line for title 38.
    EXPECT_EQ(s["ebook_waitlist"][0]["rank"], 0);
    EXPECT_EQ(s["ebook_waitlist"][0]["offer_expires_at"], "2026-11-07T10:02:00");
    EXPECT_EQ(s["unpaid_fines"], 0);
    EXPECT_TRUE(s["fines"].is_array());
    // The patron's two open print loans of the demo library, earliest due first.
    ASSERT_EQ(s["loans"].size(), 2u);
    EXPECT_EQ(s["loans"][0]["id"], 5);
    EXPECT_EQ(s["loans"][1]["id"], 10);

    // Open loans come before returned ones; fines and their total are the caller's.
    const Json three = call("GET", "/shelf", {}, signIn(number(3))).body;
    ASSERT_EQ(three["loans"].size(), 3u);
    EXPECT_EQ(three["loans"][0]["id"], 9);
    EXPECT_EQ(three["loans"][1]["id"], 12);
    EXPECT_EQ(three["loans"][2]["id"], 2);
    // Reservations on the shelf match the caller's rows in the waiting or ready state.
    EXPECT_EQ(three["reservations"].size(),
              static_cast<size_t>(count("SELECT COUNT(*) FROM reservations WHERE user_id = 3 AND status IN "
                                        "('waiting', 'ready')")));
    // Account 4 owes 5, the same total the patron detail reports.
    const Json owing = call("GET", "/shelf", {}, signIn(number(4))).body;
    EXPECT_EQ(owing["unpaid_fines"], 5);
    EXPECT_EQ(owing["fines"].size(), 1u);
}

}  // namespace
}  // namespace tomewright::testing
