// One small, known history played through the service with the clock: loans and returns at the
// desk, fines paid and waived, reservations, a new patron, e-book loans and readings. Every figure
// of the dashboard, the analytics and the six reports is checked against values worked out by
// hand, and the figures that describe the same thing are checked against each other.
#include <gtest/gtest.h>

#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Plays a fixed history of loans, returns, fines, reservations, readings and e-book loans through
// the service. The clock is set before each step. Every test then reads figures as of 2026-11-05
// 10:00.
class ReportingAgreementTest : public ServiceTest {
protected:
    // Started before the demo library's built-on date, so its rows keep their own dates.
    ReportingAgreementTest() : ServiceTest("2026-09-30 08:00:00") {}

    void SetUp() override {
        // Emptying the activity tables leaves only the history below to count. Giving every patron
        // a January join date puts the nine existing patrons in one trend month, away from the
        // periods under test.
        Database& db = service->db();
        for (const char* table :
             {"fines", "reservations", "loans", "reading_sessions", "ebook_loans", "ebook_waitlist"})
            db.run(std::string("DELETE FROM ") + table);
        db.run("UPDATE users SET created_at = '2026-01-15 09:00:00' WHERE role = 'patron'");
        librarian = signIn(kLibrarian);
        // Tokens are kept only for the patrons who reserve. Desk loans identify a patron by
        // library number instead.
        for (int64_t id : {3, 4, 10}) patron[id] = signIn(number(id));
        playHistory();
        // All figures are read at this moment: "today" is Nov 5 and the current month starts Nov
        // 1.
        clock->set(at("2026-11-05 10:00:00"));
    }

    Database& db() { return service->db(); }
    // Gives the accession code of a book's k-th copy by id, with the "TW-" prefix the desk scans.
    // The history always uses the first copy.
    std::string copyCode(int64_t bookId, int k) {
        return "TW-" +
               db().value("SELECT accession_number FROM book_copies WHERE book_id = ? ORDER BY id LIMIT 1 OFFSET ?",
                          {bookId, k})
                   .get<std::string>();
    }
    // Times are written without the year, which is always 2026.
    void when(const std::string& t) { clock->set(at("2026-" + t)); }
    void lend(int64_t bookId, int64_t userId) {
        // Lends through the desk by copy code and library number, with the librarian's token. It
        // stops the test if the loan is not created.
        Answer a = call("POST", "/desk/borrow", {{"code", copyCode(bookId, 0)}, {"patron", number(userId)}}, librarian);
        ASSERT_EQ(a.status, 201) << a.body.dump();
    }
    // Returns the answer's fine field. It is null when the copy came back on time, as on the
    // due-date return of Oct 27.
    Json giveBack(int64_t bookId) {
        Answer a = call("POST", "/desk/return", {{"code", copyCode(bookId, 0)}}, librarian);
        EXPECT_EQ(a.status, 200) << a.body.dump();
        return a.body["fine"];
    }
    void settle(const Json& fine, const char* how) {
        ASSERT_TRUE(fine.is_object());
        // how is "pay" or "waive". The fine's id is dumped as plain number text into the path.
        Answer a = call("POST", "/fines/" + fine["id"].dump() + "/" + how, Json::object(), librarian);
        ASSERT_EQ(a.status, 200) << a.body.dump();
    }
    std::string reserve(int64_t userId, int64_t bookId) {
        Answer a = call("POST", "/books/" + std::to_string(bookId) + "/reserve", Json::object(), patron[userId]);
        EXPECT_EQ(a.status, 201) << a.body.dump();
        // Returns the new reservation's status: "ready" when a copy is free, "waiting" otherwise.
        return a.body["data"]["status"];
    }
    // Readings and e-book loans are written as the reader and the lending desk write them, at the
    // clock's time.
    void read(int64_t ebookId, int64_t userId, const std::string& t) {
        // The clock is moved first, so the clock and the inserted row agree on the moment.
        when(t);
        const std::string now = "2026-" + t;
        db().run("INSERT INTO reading_sessions (user_id, ebook_id, created_at, updated_at) VALUES (?, ?, ?, ?)",
                 {userId, ebookId, now, now});
    }
    void lendEbook(int64_t ebookId, int64_t userId, const std::string& t, const std::string& due,
                   const Json& returned) {
        when(t);
        const std::string now = "2026-" + t;
        db().run(
            "INSERT INTO ebook_loans (user_id, ebook_id, borrowed_at, due_at, returned_at, created_at, updated_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            {userId, ebookId, now, due, returned, now, now});
    }

    void playHistory() {
        // Print loans are due seven days after borrowing, and late returns are fined 5 a day. The
        // Oct 8 due date returned on Oct 10 makes 2 days and 10.00.
        when("10-01 10:00:00");
        lend(2, 3);  // E1, due 10-08
        when("10-02 09:00:00");
        // Withdrawing copy 2, book 1's second copy, gives the inventory its single withdrawn copy.
        // It also leaves book 1 with one copy fewer available.
        ASSERT_EQ(call("PUT", "/copies/2", {{"withdrawn", true}}, librarian).status, 200);  // book 1's second copy
        when("10-05 11:00:00");
        lend(3, 6);  // E2, due 10-12
        when("10-10 09:30:00");
        lend(4, 6);  // E3, due 10-17
        when("10-10 16:00:00");
        fine1 = giveBack(2);  // 2 days late: 10.00
        when("10-15 10:00:00");
        fine2 = giveBack(3);  // 3 days late: 15.00
        read(3, 6, "10-15 12:00:00");
        when("10-19 12:00:00");
        giveBack(4);  // 2 days late: 10.00, stays unpaid
        lendEbook(39, 4, "10-20 08:00:00", "2026-10-27 08:00:00", "2026-10-22 09:00:00");
        when("10-20 09:00:00");
        lend(5, 3);  // E7, due 10-27
        when("10-25 11:00:00");
        lend(6, 4);  // E8, due 11-01
        when("10-27 16:00:00");
        giveBack(5);  // on its due date: no fine
        when("10-28 10:00:00");
        lend(7, 7);  // E10, due 11-04
        when("10-30 10:00:00");
        reservedEarly = reserve(3, 9);  // ready until 11-02, then expires
        when("10-31 15:00:00");
        lend(1, 6);  // E11, due 11-07
        when("10-31 23:00:00");
        settle(fine2, "pay");  // the last day of October
        // These two readings sit on either side of midnight: the first counts in October and the
        // second in November. November then holds four readings of e-book 1, by patrons 4 and 3.
        read(2, 4, "10-31 23:59:59");
        read(1, 4, "11-01 00:00:00");
        when("11-02 09:00:00");
        settle(fine1, "waive");
        when("11-02 09:30:00");
        // The only patron created in November, which makes the new-patron count 1 and the patron
        // total 10.
        ASSERT_EQ(call("POST", "/patrons", {{"name", "Nora Salvador"}, {"category", "Resident"}}, librarian).status,
                  201);
        read(1, 3, "11-02 10:00:00");
        lendEbook(38, 3, "11-02 12:00:00", "2026-11-09 12:00:00", nullptr);
        when("11-03 10:00:00");
        // Due Nov 1 and returned Nov 3, so this fine is 2 × 5 = 10.00. It is paid on Nov 4,
        // November's only collected fine.
        fine4 = giveBack(6);  // 2 days late: 10.00
        when("11-03 10:00:00");
        // Book 23's single copy goes to patron 4 as a ready hold. Patron 10's later reservation of
        // it has to wait.
        readyHold = reserve(4, 23);  // its one copy is free: ready
        read(1, 3, "11-03 10:30:00");
        when("11-03 11:00:00");
        waitingHold = reserve(10, 23);  // now waiting
        read(1, 3, "11-04 10:00:00");
        when("11-04 12:00:00");
        settle(fine4, "pay");
        when("11-05 09:30:00");
        // The only print loan borrowed in November, and one of the three still on loan with book 7
        // and book 1.
        lend(8, 3);  // E16, due 11-12
    }

    Json get(const std::string& path, const Query& query = {}) {
        // The answer body is returned even when the status is not 200. The expectation records the
        // path and body.
        Answer a = call("GET", path, Json::object(), librarian, query);
        EXPECT_EQ(a.status, 200) << path << " " << a.body.dump();
        return a.body;
    }
    std::string title(int64_t bookId) {
        return db().value("SELECT title FROM books WHERE id = ?", {bookId}).get<std::string>();
    }
    std::string ebookTitle(int64_t id) {
        return db().value("SELECT title FROM ebooks WHERE id = ?", {id}).get<std::string>();
    }
    std::string name(int64_t userId) {
        return db().value("SELECT name FROM users WHERE id = ?", {userId}).get<std::string>();
    }

    std::string librarian;
    std::map<int64_t, std::string> patron;
    // The fines from the first, second and last returns. The unpaid fine from book 4's return is
    // not kept.
    Json fine1, fine2, fine4;
    std::string reservedEarly, readyHold, waitingHold;
};

// October as a whole, the period of most non-default checks.
const Query kOctober = {{"from", "2026-10-01"}, {"to", "2026-10-31"}};

// Confirms the history produced the intended fines, reservation statuses and join time before any
// figure is checked.
TEST_F(ReportingAgreementTest, TheHistoryWentAsPlanned) {
    EXPECT_EQ(fine1["amount"], 10);
    EXPECT_EQ(fine2["amount"], 15);
    EXPECT_EQ(fine4["amount"], 10);
    EXPECT_EQ(reservedEarly, "ready");
    EXPECT_EQ(readyHold, "ready");
    EXPECT_EQ(waitingHold, "waiting");
    EXPECT_EQ(db().value("SELECT created_at FROM users WHERE name = 'Nora Salvador'"), "2026-11-02 09:30:00");
}

TEST_F(ReportingAgreementTest, DashboardFiguresByHand) {
    Json d = get("/dashboard");
    // Three copies are on loan (books 7, 1 and 8) and one is overdue (book 7). Only book 8 was
    // borrowed in November. The unpaid 10 is book 4's fine, and the collected 10 is the fine paid
    // on Nov 4. Print copies are 60 minus the withdrawn one.
    EXPECT_EQ(d["tiles"], Json::parse(R"({"ebook_titles":39,"material_types":6,"on_loan":3,"print_copies":59,
        "overdue":1,"reading_sessions":4,"active_readers":2,"patrons":10,"borrowed_this_month":1,
        "reservations_waiting":1,"reservations_ready":1,"fines_unpaid":10,"fines_collected_this_month":10})"));
    ASSERT_EQ(d["popular"].size(), 1u);
    EXPECT_EQ(d["popular"][0]["id"], 1);
    EXPECT_EQ(d["popular"][0]["reads_count"], 4);
    ASSERT_EQ(d["overdue"].size(), 1u);
    EXPECT_EQ(d["overdue"][0]["book"]["title"], title(7));
    // Book 7 was due Nov 4, so on Nov 5 it is 1 day late with 5 accrued.
    EXPECT_EQ(d["overdue"][0]["days_late"], 1);
    EXPECT_EQ(d["overdue"][0]["accrued_fine"], 5);
}

TEST_F(ReportingAgreementTest, AnalyticsFiguresByHand) {
    // Without a period, analytics covers the current month from Nov 1. Its trend runs over twelve
    // months ending in November, starting Dec 2025.
    Json nov = get("/reports/analytics");
    EXPECT_EQ(nov["from"], "2026-11-01");
    EXPECT_EQ(nov["totals"], Json::parse(R"({"print_loans":1,"returns":1,"ebook_loans":1,"reading_sessions":4,
        "new_patrons":1,"fines_collected":10})"));
    EXPECT_EQ(nov["trend"]["labels"][0], "Dec 2025");
    // October has the seven print loans of Oct 1, 5, 10, 20, 25, 28 and 31, and November has one.
    // The January new-patron count of 9 comes from the join dates set in SetUp.
    EXPECT_EQ(nov["trend"]["print"], Json::parse("[0,0,0,0,0,0,0,0,0,0,7,1]"));
    EXPECT_EQ(nov["trend"]["ebook"], Json::parse("[0,0,0,0,0,0,0,0,0,0,1,1]"));
    EXPECT_EQ(nov["new_patrons"]["counts"], Json::parse("[0,9,0,0,0,0,0,0,0,0,0,1]"));
    ASSERT_EQ(nov["top_books"].size(), 1u);
    EXPECT_EQ(nov["top_books"][0]["id"], 8);
    EXPECT_EQ(nov["top_books"][0]["count"], 1);
    EXPECT_EQ(nov["top_ebooks"], (Json::array({Json{{"id", 1},
                                                    {"title", ebookTitle(1)},
                                                    {"author", nov["top_ebooks"][0]["author"]},
                                                    {"count", 4},
                                                    {"readers", 2}}})));
    EXPECT_EQ(nov["by_category"], Json::parse(R"([{"category":"Student","count":1}])"));

    Json oct = get("/reports/analytics", kOctober);
    // October's four returns were on Oct 10, 15, 19 and 27, and its two readings on Oct 15 and 31.
    // Only the 15.00 paid at 23:00 on Oct 31 counts as collected. The waived fine adds nothing.
    EXPECT_EQ(oct["totals"], Json::parse(R"({"print_loans":7,"returns":4,"ebook_loans":1,"reading_sessions":2,
        "new_patrons":0,"fines_collected":15})"));
    EXPECT_EQ(oct["trend"]["labels"][11], "Oct 2026");
    EXPECT_EQ(oct["trend"]["print"][11], 7);
    // October's seven print loans are each of a different book, so seven top books are listed.
    EXPECT_EQ(oct["top_books"].size(), 7u);
    EXPECT_EQ(oct["by_category"], Json::parse(R"([{"category":"Senior Citizen","count":3},
        {"category":"Student","count":2},{"category":"Resident","count":1},{"category":"Teacher","count":1}])"));
    EXPECT_EQ(oct["top_ebooks"].size(), 2u);
}

TEST_F(ReportingAgreementTest, ReportFiguresByHand) {
    // The default period is November, which holds the e-book loan of Nov 2 and the print loan of
    // Nov 5. The e-book row has no copy, and both rows are still open.
    Json circulation = get("/reports/circulation");
    ASSERT_EQ(circulation["rows"].size(), 2u);
    EXPECT_EQ(circulation["rows"][0], (Json{{"borrowed_at", "2026-11-02"},
                                            {"type", "eBook"},
                                            {"title", ebookTitle(38)},
                                            {"copy", nullptr},
                                            {"patron", name(3)},
                                            {"library_number", number(3)},
                                            {"due_at", "2026-11-09"},
                                            {"returned_at", nullptr},
                                            {"status", "On loan"}}));
    EXPECT_EQ(circulation["rows"][1], (Json{{"borrowed_at", "2026-11-05"},
                                            {"type", "Print"},
                                            {"title", title(8)},
                                            {"copy", copyCode(8, 0)},
                                            {"patron", name(3)},
                                            {"library_number", number(3)},
                                            {"due_at", "2026-11-12"},
                                            {"returned_at", nullptr},
                                            {"status", "On loan"}}));
    EXPECT_EQ(circulation["totals"], (Json{{"title", "1 print, 1 eBook"}}));

    Json october = get("/reports/circulation", kOctober);
    Json statuses = Json::object();
    // Keying the rows by title makes the comparison independent of row order.
    for (const Json& row : october["rows"]) statuses[row["title"].get<std::string>()] = row["status"];
    EXPECT_EQ(statuses, (Json{{title(2), "Returned late"},
                              {title(3), "Returned late"},
                              {title(4), "Returned late"},
                              {title(5), "Returned"},
                              {ebookTitle(39), "Returned"},
                              {title(6), "Returned late"},
                              {title(7), "Overdue"},
                              {title(1), "On loan"}}));
    EXPECT_EQ(october["totals"], (Json{{"title", "7 print, 1 eBook"}}));

    Json overdue = get("/reports/overdue");
    // Book 7 is the only loan past due on Nov 5.
    EXPECT_EQ(overdue["rows"], (Json::array({Json{{"patron", name(7)},
                                                  {"library_number", number(7)},
                                                  {"title", title(7)},
                                                  {"copy", copyCode(7, 0)},
                                                  {"due_at", "2026-11-04"},
                                                  {"days_late", 1},
                                                  {"fine", 5}}})));
    EXPECT_EQ(overdue["totals"], (Json{{"patron", "1 book"}, {"fine", 5}}));

    Json fines = get("/reports/fines");
    // Only paid fines are rows, here the one paid on Nov 4. The waived fine is counted in the
    // label but adds nothing to the amount.
    EXPECT_EQ(fines["rows"], (Json::array({Json{{"paid_at", "2026-11-04"},
                                                {"patron", name(4)},
                                                {"library_number", number(4)},
                                                {"title", title(6)},
                                                {"days_overdue", 2},
                                                {"amount", 10},
                                                {"handled_by", name(2)}}})));
    EXPECT_EQ(fines["totals"], (Json{{"patron", "1 paid, 1 waived"}, {"amount", 10}}));
    EXPECT_EQ(get("/reports/fines", kOctober)["totals"], (Json{{"patron", "1 paid"}, {"amount", 15}}));

    Json reservations = get("/reports/reservations");
    // Both November holds were placed on Nov 3. The ready one expires three days after becoming
    // ready; the waiting one has neither date yet.
    EXPECT_EQ(reservations["rows"], (Json::array({Json{{"created_at", "2026-11-03"},
                                                       {"patron", name(4)},
                                                       {"library_number", number(4)},
                                                       {"title", title(23)},
                                                       {"status", "Ready"},
                                                       {"ready_at", "2026-11-03"},
                                                       {"expires_at", "2026-11-06"}},
                                                  Json{{"created_at", "2026-11-03"},
                                                       {"patron", name(10)},
                                                       {"library_number", number(10)},
                                                       {"title", title(23)},
                                                       {"status", "Waiting"},
                                                       {"ready_at", nullptr},
                                                       {"expires_at", nullptr}}})));
    EXPECT_EQ(reservations["totals"], (Json{{"patron", "1 ready, 1 waiting"}}));
    Json octoberHolds = get("/reports/reservations", kOctober);
    ASSERT_EQ(octoberHolds["rows"].size(), 1u);
    // The October reservation was ready until Nov 2, so it now reports as expired.
    EXPECT_EQ(octoberHolds["rows"][0]["status"], "Expired");  // the pick-up time ran out on Nov 2
    EXPECT_EQ(octoberHolds["totals"], (Json{{"patron", "1 expired"}}));

    Json inventory = get("/reports/inventory");
    // Available is 55 = 60 copies - 3 on loan - 1 on hold - 1 withdrawn.
    EXPECT_EQ(inventory["totals"], (Json{{"title", "27 titles"},
                                         {"copies", 60},
                                         {"available", 55},
                                         {"on_loan", 3},
                                         {"on_hold", 1},
                                         {"withdrawn", 1}}));
    for (const Json& row : inventory["rows"]) {
        if (row["title"] == title(1)) {
            // Book 1 has four copies: one withdrawn, one on loan from Oct 31, and two available.
            EXPECT_EQ(row, (Json{{"title", title(1)},
                                 {"call_number", row["call_number"]},
                                 {"copies", 4},
                                 {"available", 2},
                                 {"on_loan", 1},
                                 {"on_hold", 0},
                                 {"withdrawn", 1}}));
        }
        if (row["title"] == title(23)) {
            // Book 23's only copy is held for a ready reservation, so it counts as on hold and not
            // available.
            EXPECT_EQ(row["on_hold"], 1);
        }
        if (row["title"] == title(23)) {
            EXPECT_EQ(row["available"], 0);
        }
    }

    Json patrons = get("/reports/patrons");
    // Totals cover all 10 patrons, including the new one, with the 3 open loans and book 4's
    // unpaid 10.
    EXPECT_EQ(patrons["totals"], (Json{{"name", "10 patrons"}, {"active_loans", 3}, {"unpaid_fines", 10}}));
    for (const Json& row : patrons["rows"])
        if (row["name"] == "Nora Salvador") {
            EXPECT_EQ(row["joined"], "2026-11-02");
            EXPECT_EQ(row["category"], "Resident");
            EXPECT_EQ(row["card"], "Active");
        }
}

TEST_F(ReportingAgreementTest, FiguresOfTheSameThingAgreeAcrossAnswers) {
    // Each figure below is read from two or more answers, all at the same moment, and must agree.
    const Json tiles = get("/dashboard")["tiles"];
    const Json analytics = get("/reports/analytics");
    const Json inventory = get("/reports/inventory")["totals"];
    const Json patrons = get("/reports/patrons");
    const Json overdue = get("/reports/overdue");
    const Json fines = get("/reports/fines");
    const Json circulation = get("/reports/circulation");

    EXPECT_EQ(tiles["on_loan"], inventory["on_loan"]);
    EXPECT_EQ(tiles["on_loan"], patrons["totals"]["active_loans"]);
    // The dashboard's print copies leave out the withdrawn ones, while the inventory counts them.
    EXPECT_EQ(tiles["print_copies"], inventory["copies"].get<int64_t>() - inventory["withdrawn"].get<int64_t>());
    // Each ready reservation holds one copy, so the ready count equals the copies on hold.
    EXPECT_EQ(tiles["reservations_ready"], inventory["on_hold"]);
    EXPECT_EQ(tiles["overdue"], overdue["rows"].size());
    EXPECT_EQ(tiles["fines_unpaid"], patrons["totals"]["unpaid_fines"]);
    EXPECT_EQ(tiles["patrons"], patrons["rows"].size());
    EXPECT_EQ(tiles["fines_collected_this_month"], analytics["totals"]["fines_collected"]);
    // Waived fines add nothing, so the month's collected fines match both analytics and the fines
    // report's amount.
    EXPECT_EQ(tiles["fines_collected_this_month"], fines["totals"]["amount"]);
    EXPECT_EQ(tiles["borrowed_this_month"], analytics["totals"]["print_loans"]);
    EXPECT_EQ(tiles["borrowed_this_month"], analytics["trend"]["print"][11]);
    EXPECT_EQ(tiles["reading_sessions"], analytics["totals"]["reading_sessions"]);
    int64_t sessions = 0;
    // Summing the top e-books' counts gives every reading of the month here, because only one
    // e-book was read in November.
    for (const Json& e : analytics["top_ebooks"]) sessions += e["count"].get<int64_t>();
    EXPECT_EQ(tiles["reading_sessions"], sessions);

    int64_t print = 0, ebook = 0;
    // Counting the circulation rows by type must give analytics' print and e-book loan totals. The
    // by-category counts must add up to the print loans as well.
    for (const Json& row : circulation["rows"]) (row["type"] == "Print" ? print : ebook) += 1;
    EXPECT_EQ(analytics["totals"]["print_loans"], print);
    EXPECT_EQ(analytics["totals"]["ebook_loans"], ebook);
    int64_t byCategory = 0;
    for (const Json& c : analytics["by_category"]) byCategory += c["count"].get<int64_t>();
    EXPECT_EQ(analytics["totals"]["print_loans"], byCategory);

    double fineSoFar = 0;
    for (const Json& row : overdue["rows"]) fineSoFar += row["fine"].get<double>();
    EXPECT_EQ(overdue["totals"]["fine"], fineSoFar);
    // The dashboard's overdue list and the overdue report must name the same loans in the same
    // order, compared as due date and title pairs.
    Json dashboardOverdue = Json::array(), reportOverdue = Json::array();
    const Json dashboard = get("/dashboard");  // kept alive while its list is read
    for (const Json& loan : dashboard["overdue"])
        dashboardOverdue.push_back(Json::array({loan["due_at"], loan["book"]["title"]}));
    for (const Json& row : overdue["rows"]) reportOverdue.push_back(Json::array({row["due_at"], row["title"]}));
    EXPECT_EQ(dashboardOverdue, reportOverdue);
}

}  // namespace
}  // namespace tomewright::testing
