// Reports and analytics: the period rules, the six report tables with their columns and totals,
// the analytics series, and the export refusal of the in-process service.
#include <gtest/gtest.h>

#include "service/reports/natural_order.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Fixture for the report endpoints. Every request goes out as the librarian signed in by SetUp.
// The helpers write rows straight into the database, so each test can stage loans, fines,
// reservations and reading sessions at exact timestamps without using the service's own actions.
class ReportsTest : public ServiceTest {
protected:
    // Signs in once per test and keeps the token in `librarian`, which get and report both send,
    // so it must run before either.
    void SetUp() override { librarian = signIn(kLibrarian); }

    // Sends a GET with an empty object body. Date filters and other parameters travel only in
    // `query`.
    Answer get(const std::string& path, const Query& query = {}) {
        return call("GET", path, Json::object(), librarian, query);
    }
    // Records a non-fatal failure, with the key and the body, when the status is not 200. It still
    // returns the body so the caller's own expectations run and show what came back.
    Json report(const std::string& key, const Query& query = {}) {
        Answer a = get("/reports/" + key, query);
        EXPECT_EQ(a.status, 200) << key << " " << a.body.dump();
        return a.body;
    }
    // Direct access to the service's database, so tests can change rows without going through the
    // service.
    Database& db() { return service->db(); }

    // Empties every table of activity, keeping people, titles, copies and e-books.
    void clearActivity() {
        // Only activity tables are emptied. Books, copies, users and e-books stay, so seeded ids
        // such as copyOf(1), user 3 or e-book 2 keep working after the call.
        for (const char* table :
             {"fines", "reservations", "loans", "reading_sessions", "ebook_loans", "ebook_waitlist"})
            db().run(std::string("DELETE FROM ") + table);
    }
    // Stores a print loan. A bare due date gets " 00:00:00" appended, so "2026-11-04" becomes
    // midnight at the start of that day. `borrowed` also fills created_at and updated_at. A null
    // `returned` leaves the loan open. Returns the new id so fines can point at the loan.
    int64_t addLoan(int64_t copyId, int64_t userId, const std::string& borrowed, const std::string& due,
                    const Json& returned = nullptr) {
        return db()
            .run(
                "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {copyId, userId, borrowed, due + " 00:00:00", returned, borrowed, borrowed})
            .lastId;
    }
    // Unlike addLoan, `due` is stored exactly as given, so callers pass a full timestamp. The
    // parameters put the e-book first, while the value list puts the user first to match the
    // columns.
    int64_t addEbookLoan(int64_t ebookId, int64_t userId, const std::string& borrowed, const std::string& due,
                         const Json& returned = nullptr) {
        return db()
            .run(
                "INSERT INTO ebook_loans (user_id, ebook_id, borrowed_at, due_at, returned_at, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
                {userId, ebookId, borrowed, due, returned, borrowed, borrowed})
            .lastId;
    }
    // created_at is the timestamp the analytics period filters reading sessions on.
    void addSession(int64_t ebookId, int64_t userId, const std::string& at) {
        db().run("INSERT INTO reading_sessions (user_id, ebook_id, created_at, updated_at) VALUES (?, ?, ?, ?)",
                 {userId, ebookId, at, at});
    }
    // `paidAt` is null for unpaid fines, and `updatedAt` fills created_at as well. `handledBy` is
    // a user id or null. The fines report shows that user's name, so handledBy 1 appears as
    // name(1).
    int64_t addFine(int64_t loanId, int64_t userId, double amount, int64_t days, const std::string& status,
                    const Json& paidAt, const std::string& updatedAt, const Json& handledBy = nullptr) {
        return db()
            .run(
                "INSERT INTO fines (loan_id, user_id, amount, days_overdue, status, paid_at, handled_by, "
                "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {loanId, userId, amount, days, status, paidAt, handledBy, updatedAt, updatedAt})
            .lastId;
    }
    // Takes the next queue position for the book across every status. With no earlier rows
    // COALESCE yields 0, so the first reservation gets 1, and three reservations of book 1 get 1,
    // 2 and 3.
    int64_t addReservation(int64_t userId, int64_t bookId, const std::string& status, const std::string& created,
                           const Json& readyAt = nullptr, const Json& expiresAt = nullptr) {
        const int64_t position =
            db().value("SELECT COALESCE(MAX(position), 0) + 1 FROM reservations WHERE book_id = ?", {bookId})
                .get<int64_t>();
        return db()
            .run(
                "INSERT INTO reservations (user_id, book_id, status, position, ready_at, expires_at, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                {userId, bookId, status, position, readyAt, expiresAt, created, created})
            .lastId;
    }
    // Reads the title as it stands now, so expectations follow any UPDATE a test made earlier.
    std::string title(int64_t bookId) {
        return db().value("SELECT title FROM books WHERE id = ?", {bookId}).get<std::string>();
    }
    // Reads the stored name, so expectations follow any earlier change to it.
    std::string name(int64_t userId) {
        return db().value("SELECT name FROM users WHERE id = ?", {userId}).get<std::string>();
    }
    // The first copy of a book.
    int64_t copyOf(int64_t bookId) {
        // MIN(id) gives a fixed choice, the lowest-id copy, when a book has several.
        return db().value("SELECT MIN(id) FROM book_copies WHERE book_id = ?", {bookId}).get<int64_t>();
    }

    // Token from SetUp, used by every call made through get and report.
    std::string librarian;
};

// Turns each column object into a [key, label, type] triple. A whole column list then compares in
// order against the nested initialiser lists in the cases.
Json columnKeys(const Json& report) {
    Json keys = Json::array();
    for (const Json& c : report["columns"]) keys.push_back(Json::array({c["key"], c["label"], c["type"]}));
    return keys;
}

// Each path is tried three ways: no token gives 401, a patron gets 403, and an admin gets anything
// but 403. The unknown report and the export are included, so the role check is shown to come
// before both the 404 and the export refusal.
TEST_F(ReportsTest, OnlyStaffReachReportsAndTheDashboard) {
    const std::string patron = signIn(number(3));
    const std::string admin = signIn(kAdmin);
    for (const char* path : {"/dashboard", "/reports/analytics", "/reports/circulation", "/reports/nosuch",
                             "/reports/circulation/export"}) {
        // No token at all.
        expectRefusal(call("GET", path), 401, "Unauthenticated.");
        expectRefusal(call("GET", path, Json::object(), patron), 403, "Only librarians can do this.");
        // Only "not 403" is asserted, because the admin's real status differs by path: 200, 404 or
        // 422.
        EXPECT_NE(call("GET", path, Json::object(), admin).status, 403) << path;
    }
}

// The fixture clock reads 2026-11-05 here, so with no query the period runs from the first of the
// month to today.
TEST_F(ReportsTest, WithoutAQueryThePeriodIsTheMonthSoFar) {
    for (const std::string path : {"/reports/analytics", "/reports/circulation", "/reports/overdue"}) {
        Answer a = get(path);
        ASSERT_EQ(a.status, 200) << a.body.dump();
        EXPECT_EQ(a.body["from"], "2026-11-01") << path;
        EXPECT_EQ(a.body["to"], "2026-11-05") << path;
    }
    // The period in words is "from" and "to" joined by an en dash (U+2013), each date carrying its
    // year.
    EXPECT_EQ(report("fines")["period"], "Nov 1, 2026 \u2013 Nov 5, 2026");
    // Empty values count as absent.
    Json r = report("fines", {{"from", ""}, {"to", ""}});
    EXPECT_EQ(r["from"], "2026-11-01");
    EXPECT_EQ(r["to"], "2026-11-05");

    // On the first of a month "from" and "to" are the same day, so the period collapses to one
    // date with no dash.
    clock->set(at("2027-01-01 00:00:01"));  // the first day of a month is a one-day period
    r = report("circulation");
    EXPECT_EQ(r["from"], "2027-01-01");
    EXPECT_EQ(r["period"], "Jan 1, 2027");
}

// Each case runs against three endpoints to show the date checks are shared. expectRefusal checks
// the 422 status, the message and the field the error is attached to.
TEST_F(ReportsTest, MalformedOrReversedDatesAreRefusedOnTheirField) {
    struct Case {
        Query query;
        std::string field;
        std::string message;
    };
    const std::string badFrom = "Pick a start date from the calendar.";
    const std::string badTo = "Pick an end date from the calendar.";
    const std::string reversed = "The end date can't be before the start date.";
    // Only exact YYYY-MM-DD dates that exist on the calendar pass. Unpadded parts, other
    // separators, a leading space, a time, words, Feb 30 and month 13 all fail on the field that
    // holds them. Format is checked before order, and a bad "from" is reported before a bad "to".
    // A defaulted bound can clash with a given one, as in the last two cases.
    const Case cases[] = {
        {{{"from", "2026-1-5"}}, "from", badFrom},
        {{{"from", "2026/01/05"}}, "from", badFrom},
        {{{"from", " 2026-01-05"}}, "from", badFrom},
        {{{"from", "2026-01-05T00:00"}}, "from", badFrom},
        {{{"from", "yesterday"}}, "from", badFrom},
        {{{"from", "2026-02-30"}}, "from", badFrom},  // no such day
        {{{"from", "2026-13-01"}}, "from", badFrom},
        {{{"to", "2026-11-5"}}, "to", badTo},
        {{{"to", "2026-00-10"}}, "to", badTo},
        {{{"from", "x"}, {"to", "y"}}, "from", badFrom},  // the start is tested first
        {{{"from", "2026-10-02"}, {"to", "2026-10-01"}}, "to", reversed},
        {{{"to", "2026-10-31"}}, "to", reversed},    // from defaults to Nov 1
        {{{"from", "2026-12-01"}}, "to", reversed},  // to defaults to today
    };
    // Inventory ignores the period for its content but still refuses bad dates.
    for (const std::string path : {"/reports/analytics", "/reports/circulation", "/reports/inventory"})
        for (const Case& c : cases) {
            SCOPED_TRACE(path + " " + Json(c.query).dump());
            expectRefusal(get(path, c.query), 422, c.message, c.field);
        }
}

TEST_F(ReportsTest, PeriodInWordsIsOneDateOrTwoJoinedByAnEnDash) {
    struct Case {
        std::string from, to, period;
    };
    // A same-day range gives one date. Other ranges join two dates, each with its year, even
    // across a year end. The leap day 2024-02-29 is accepted.
    for (const Case& c : {Case{"2026-10-01", "2026-10-01", "Oct 1, 2026"},
                          Case{"2026-10-01", "2026-10-31", "Oct 1, 2026 \u2013 Oct 31, 2026"},
                          Case{"2025-12-31", "2026-01-01", "Dec 31, 2025 \u2013 Jan 1, 2026"},
                          Case{"2024-02-29", "2024-03-01", "Feb 29, 2024 \u2013 Mar 1, 2024"}}) {
        // The reservations report only carries the period here; its rows play no part.
        Json r = report("reservations", {{"from", c.from}, {"to", c.to}});
        EXPECT_EQ(r["period"], c.period);
        EXPECT_EQ(r["from"], c.from);
        EXPECT_EQ(r["to"], c.to);
    }
}

// Keys match exactly and case-sensitively, so "Circulation" and "analytics2" are unknown, and so
// is "export" on its own. The 404 holds even with a malformed "from", which shows the key is
// resolved before any date is parsed.
TEST_F(ReportsTest, AnUnknownReportIsNotFoundBeforeItsDatesAreRead) {
    for (const std::string key : {"nosuch", "Circulation", "analytics2", "export"}) {
        expectRefusal(get("/reports/" + key), 404, "There is no such report.");
        expectRefusal(get("/reports/" + key, {{"from", "bad"}}), 404, "There is no such report.");
    }
    // The fixed word goes to the analytics, never to a report named "analytics".
    Answer a = get("/reports/analytics");
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.contains("trend"));
}

// The in-process service answers every export with 422, whatever the format, the dates, or whether
// the report exists.
TEST_F(ReportsTest, TheInProcessServiceRefusesEveryExportWithOneMessage) {
    const std::string message =
        "PDF and Excel files are made by the library server. Connect this app to the server to export.";
    const Query queries[] = {{},
                             {{"format", "pdf"}},
                             {{"format", "xlsx"}, {"from", "2026-10-01"}, {"to", "2026-10-31"}},
                             {{"format", "doc"}, {"from", "bad"}}};
    for (const std::string key : {"circulation", "patrons", "nosuch"})
        for (const Query& q : queries) {
            Answer a = get("/reports/" + key + "/export", q);
            EXPECT_EQ(a.status, 422);
            // Unlike date refusals, the body holds only "message", with no per-field errors
            // object.
            EXPECT_EQ(a.body, (Json{{"message", message}})) << "only the message, no errors";
        }
}

TEST_F(ReportsTest, EachReportHasItsTitleColumnsAndKind) {
    struct Case {
        std::string key, title;
        bool asOfToday;
        Json columns;
    };
    // Columns per report as [key, label, type] triples in display order. asOfToday marks the three
    // reports whose rows describe the present state rather than the period: overdue, inventory and
    // patrons.
    const Case cases[] = {
        {"circulation",
         "Circulation",
         false,
         {{"borrowed_at", "Borrowed", "date"},
          {"type", "Type", "text"},
          {"title", "Title", "text"},
          {"copy", "Copy", "text"},
          {"patron", "Patron", "text"},
          {"library_number", "Control no.", "text"},
          {"due_at", "Due", "date"},
          {"returned_at", "Returned", "date"},
          {"status", "Status", "text"}}},
        {"overdue",
         "Overdue books",
         true,
         {{"patron", "Patron", "text"},
          {"library_number", "Control no.", "text"},
          {"title", "Title", "text"},
          {"copy", "Copy", "text"},
          {"due_at", "Due", "date"},
          {"days_late", "Days late", "number"},
          {"fine", "Fine so far", "money"}}},
        {"fines",
         "Fines collected",
         false,
         {{"paid_at", "Paid", "date"},
          {"patron", "Patron", "text"},
          {"library_number", "Control no.", "text"},
          {"title", "Title", "text"},
          {"days_overdue", "Days late", "number"},
          {"amount", "Amount", "money"},
          {"handled_by", "Received by", "text"}}},
        {"reservations",
         "Reservations",
         false,
         {{"created_at", "Reserved", "date"},
          {"patron", "Patron", "text"},
          {"library_number", "Control no.", "text"},
          {"title", "Title", "text"},
          {"status", "Status", "text"},
          {"ready_at", "Ready", "date"},
          {"expires_at", "Pick up by", "date"}}},
        {"inventory",
         "Inventory",
         true,
         {{"title", "Title", "text"},
          {"call_number", "Call number", "text"},
          {"copies", "Copies", "number"},
          {"available", "On shelf", "number"},
          {"on_loan", "On loan", "number"},
          {"on_hold", "Hold shelf", "number"},
          {"withdrawn", "Withdrawn", "number"}}},
        {"patrons",
         "Patron list",
         true,
         {{"library_number", "Control no.", "text"},
          {"name", "Name", "text"},
          {"category", "Category", "text"},
          {"card", "Card", "text"},
          {"valid_until", "Valid until", "date"},
          {"joined", "Joined", "date"},
          {"active_loans", "On loan", "number"},
          {"unpaid_fines", "Unpaid fines", "money"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A period reaching back into October gives the seeded data a chance to produce rows to
        // check.
        Json r = report(c.key, {{"from", "2026-10-01"}, {"to", "2026-11-05"}});
        Json fields = Json::array();
        for (const auto& [k, v] : r.items()) fields.push_back(k);
        // The comparison pins the order of the top-level fields, not just their presence.
        EXPECT_EQ(fields,
                  Json::parse(R"(["key","title","as_of_today","columns","rows","totals","from","to","period"])"));
        EXPECT_EQ(r["key"], c.key);
        EXPECT_EQ(r["title"], c.title);
        EXPECT_EQ(r["as_of_today"], c.asOfToday);
        EXPECT_EQ(columnKeys(r), c.columns);
        // Every row carries exactly the column keys, in column order, so a cell can be matched to
        // its column by position.
        for (const Json& row : r["rows"]) {
            Json keys = Json::array();
            for (const auto& [k, v] : row.items()) keys.push_back(k);
            Json expected = Json::array();
            for (const Json& col : c.columns) expected.push_back(col[0]);
            ASSERT_EQ(keys, expected) << row.dump();
        }
    }
}

TEST_F(ReportsTest, CirculationStatusesFollowReturnAndDueDates) {
    clearActivity();
    // Today is 2026-11-05.
    struct Case {
        int64_t book;
        std::string borrowed, due;
        Json returned;
        std::string status;
    };
    // Status comes from the return day, the due day and today (2026-11-05). Returned on or before
    // the due day gives "Returned", and returned a later day gives "Returned late". An open loan
    // due before today is "Overdue", and one due today or later is "On loan". Due 2026-10-27 and
    // returned 2026-10-27 18:00 is still on time because only the day is compared.
    const Case cases[] = {
        {1, "2026-10-20 09:00:00", "2026-10-27", "2026-10-27 18:00:00", "Returned"},       // on its due date
        {2, "2026-10-20 09:05:00", "2026-10-27", "2026-10-28 08:00:00", "Returned late"},  // a day later
        {3, "2026-10-20 09:10:00", "2026-10-27", "2026-10-21 08:00:00", "Returned"},       // early
        {4, "2026-10-20 09:15:00", "2026-11-04", nullptr, "Overdue"},                      // due yesterday
        {5, "2026-10-20 09:20:00", "2026-11-05", nullptr, "On loan"},                      // due today
        {6, "2026-10-20 09:25:00", "2026-11-12", nullptr, "On loan"},
    };
    // All six are borrowed by user 3 on 2026-10-20 at different minutes, so one one-day period
    // holds them all.
    for (const Case& c : cases) addLoan(copyOf(c.book), 3, c.borrowed, c.due, c.returned);
    Json r = report("circulation", {{"from", "2026-10-20"}, {"to", "2026-10-20"}});
    ASSERT_EQ(r["rows"].size(), std::size(cases));
    for (const Case& c : cases) {
        bool found = false;
        for (const Json& row : r["rows"])
            if (row["title"] == title(c.book)) {
                found = true;
                EXPECT_EQ(row["status"], c.status) << row.dump();
                EXPECT_EQ(row["due_at"], c.due);
                // returned_at is cut to its date part, and due_at shows as the date although it is
                // stored with a midnight time.
                EXPECT_EQ(row["returned_at"],
                          c.returned.is_null() ? Json(nullptr) : Json(c.returned.get<std::string>().substr(0, 10)));
            }
        EXPECT_TRUE(found) << title(c.book);
    }
    // The totals count rows by kind in the title column.
    EXPECT_EQ(r["totals"], (Json{{"title", "6 print, 0 eBook"}}));
}

TEST_F(ReportsTest, CirculationRowsRunByDateThenTitleWithPrintAheadOfEbooksOnTies) {
    clearActivity();
    // The titles test ordering: lower-case initials, an accented capital, and a print book and an
    // e-book that share one title.
    db().run("UPDATE books SET title = 'zebra crossing' WHERE id = 1");
    db().run("UPDATE books SET title = 'Apple Orchard' WHERE id = 2");
    db().run("UPDATE books SET title = '\u00c9tude in Blue' WHERE id = 3");
    db().run("UPDATE books SET title = 'Same Title' WHERE id = 4");
    db().run("UPDATE ebooks SET title = 'Same Title' WHERE id = 1");
    db().run("UPDATE ebooks SET title = 'banana boat' WHERE id = 2");
    addLoan(copyOf(1), 3, "2026-10-02 08:00:00", "2026-10-09", "2026-10-05 10:00:00");
    addLoan(copyOf(2), 4, "2026-10-02 17:00:00", "2026-10-09", "2026-10-09 10:00:00");
    addLoan(copyOf(3), 5, "2026-10-02 12:00:00", "2026-10-09", "2026-10-08 10:00:00");
    addLoan(copyOf(4), 6, "2026-10-03 12:00:00", "2026-10-10", "2026-10-08 10:00:00");
    // Borrowed one second before "from", so the period starts at midnight on its first day.
    addLoan(copyOf(5), 6, "2026-09-30 23:59:59", "2026-10-07", "2026-10-06 10:00:00");  // before the period
    addEbookLoan(1, 7, "2026-10-03 09:00:00", "2026-10-10 09:00:00", "2026-10-04 09:00:00");
    addEbookLoan(2, 7, "2026-10-02 10:00:00", "2026-10-09 10:00:00");
    // Borrowed at the first second after "to", so "to" covers its whole day and nothing more.
    addEbookLoan(3, 7, "2026-11-01 00:00:00", "2026-11-08 00:00:00");  // after the period

    Json r = report("circulation", {{"from", "2026-10-01"}, {"to", "2026-10-31"}});
    Json got = Json::array();
    for (const Json& row : r["rows"])
        got.push_back(Json::array({row["borrowed_at"], row["type"], row["title"], row["status"]}));
    // On 2026-10-02 rows sort by title, ignoring case and accents, not by time of day. The zebra
    // loan made at 08:00 still comes last. On 2026-10-03 the shared title puts Print ahead of
    // eBook.
    EXPECT_EQ(got, Json::parse(R"([
        ["2026-10-02", "Print", "Apple Orchard", "Returned"],
        ["2026-10-02", "eBook", "banana boat", "On loan"],
        ["2026-10-02", "Print", "\u00c9tude in Blue", "Returned"],
        ["2026-10-02", "Print", "zebra crossing", "Returned"],
        ["2026-10-03", "Print", "Same Title", "Returned"],
        ["2026-10-03", "eBook", "Same Title", "Returned"]
    ])"))
        << got.dump();
    EXPECT_EQ(r["totals"], (Json{{"title", "4 print, 2 eBook"}}));

    // Row 3 is "zebra crossing", which is book 1 after the update above.
    const Json& first = r["rows"][3];  // the loan of book 1
    // The copy shows as "TW-" followed by the copy's accession number.
    EXPECT_EQ(
        first["copy"],
        "TW-" + db().value("SELECT accession_number FROM book_copies WHERE id = ?", {copyOf(1)}).get<std::string>());
    EXPECT_EQ(first["patron"], name(3));
    EXPECT_EQ(first["library_number"], number(3));
    EXPECT_EQ(first["returned_at"], "2026-10-05");
    // E-book rows have no copy. Their due_at is the date part of the stored timestamp, and an open
    // e-book loan has a null returned_at.
    EXPECT_EQ(r["rows"][1]["copy"], nullptr);
    EXPECT_EQ(r["rows"][1]["due_at"], "2026-10-09");
    EXPECT_EQ(r["rows"][1]["returned_at"], nullptr);
}

TEST_F(ReportsTest, NaturalOrderIgnoresCaseAndAccentsBeforeBreakingTies) {
    // Expected order: the empty string, then leading spaces, punctuation and digits, then letters.
    // Letters compare without case or accents first, so "a", "A" and the accented a stay together
    // ahead of "apple". Ties then go lower case, upper case, accented, as in apple, Apple and the
    // accented form. The word led by an alpha sorts after "Zebra".
    const std::vector<std::string> sorted = {"",           "  spaced", "\"Quoted\"", "007",   "1984",
                                             "a",          "A",        "\u00e1",     "apple", "Apple",
                                             "\u00c1pple", "b",        "Banana",     "Zebra", "\u03b1lpha"};
    // Checks each adjacent pair in both directions, so no two neighbours compare equal or
    // reversed.
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        EXPECT_TRUE(SortKey(sorted[i]) < SortKey(sorted[i + 1])) << sorted[i] << " before " << sorted[i + 1];
        EXPECT_FALSE(SortKey(sorted[i + 1]) < SortKey(sorted[i])) << sorted[i + 1] << " not before " << sorted[i];
    }
    // A key is never less than itself.
    EXPECT_FALSE(SortKey("same") < SortKey("same"));
    // An invalid UTF-8 byte does not stop the comparison, and the shorter string sorts first.
    EXPECT_TRUE(SortKey("bad\xff") < SortKey("bad\xff!"));  // malformed bytes still order
}

TEST_F(ReportsTest, OverdueListsOpenLoansDueBeforeTodayWithTheFineSoFar) {
    clearActivity();
    // An empty overdue report has an empty rows array and null totals, not a zero count.
    Json empty = report("overdue");
    EXPECT_EQ(empty["rows"], Json::array());
    EXPECT_EQ(empty["totals"], nullptr);

    // Only open loans due strictly before today count, so this one drops out. days_late is whole
    // days from the due day to today: 2026-10-12 to 2026-11-05 is 24.
    addLoan(copyOf(1), 3, "2026-10-01 10:00:00", "2026-11-05");                         // due today
    addLoan(copyOf(2), 4, "2026-10-01 10:00:00", "2026-11-04");                         // 1 day late
    addLoan(copyOf(3), 5, "2026-10-01 10:00:00", "2026-10-12");                         // 24 days late
    addLoan(copyOf(4), 6, "2026-10-01 10:00:00", "2026-10-02", "2026-10-20 10:00:00");  // returned
    // The overdue report ignores the period; a 2020 range still lists today's overdue loans.
    Json r = report("overdue", {{"from", "2020-01-01"}, {"to", "2020-01-31"}});         // the period plays no part
    ASSERT_EQ(r["rows"].size(), 2u);
    // With these two rows the longer-overdue loan comes first. The copy value is taken from the
    // row itself, so only the other fields are pinned.
    EXPECT_EQ(r["rows"][0], (Json{{"patron", name(5)},
                                  {"library_number", number(5)},
                                  {"title", title(3)},
                                  {"copy", r["rows"][0]["copy"]},
                                  {"due_at", "2026-10-12"},
                                  {"days_late", 24},
                                  {"fine", 120}}));
    EXPECT_EQ(r["rows"][1]["days_late"], 1);
    EXPECT_EQ(r["rows"][1]["fine"], 5);
    EXPECT_EQ(r["totals"], (Json{{"patron", "2 books"}, {"fine", 125}}));

    // The rate is read from demo_meta on each request, so the change shows on the very next
    // report.
    db().run("UPDATE demo_meta SET value = '2.125' WHERE key = 'fine_per_day'");
    r = report("overdue");
    // 24 x 2.125 is exactly 51.
    EXPECT_EQ(r["rows"][0]["fine"], 51);    // 24 x 2.125
    // 1 x 2.125 = 2.125 rounds to 2.13. The total adds the rounded rows: 51 + 2.13 = 53.13.
    EXPECT_EQ(r["rows"][1]["fine"], 2.13);  // half a cent goes up
    EXPECT_EQ(r["totals"], (Json{{"patron", "2 books"}, {"fine", 53.13}}));

    // Returning the 24-day loan leaves one row, and the label turns singular.
    db().run("UPDATE loans SET returned_at = '2026-11-05 09:00:00' WHERE due_at LIKE '2026-10-12%'");
    EXPECT_EQ(report("overdue")["totals"], (Json{{"patron", "1 book"}, {"fine", 2.13}}));
}

TEST_F(ReportsTest, FinesReportHasPaidFinesOfThePeriodAndCountsWaivedOnes) {
    clearActivity();
    // Fines totals are never null: an empty report says "0 paid" with amount 0, unlike overdue and
    // reservations.
    Json empty = report("fines");
    EXPECT_EQ(empty["rows"], Json::array());
    EXPECT_EQ(empty["totals"], (Json{{"patron", "0 paid"}, {"amount", 0}}));

    const int64_t a = addLoan(copyOf(1), 3, "2026-10-01 10:00:00", "2026-10-08", "2026-10-11 10:00:00");
    const int64_t b = addLoan(copyOf(2), 4, "2026-10-01 10:00:00", "2026-10-08", "2026-10-09 10:00:00");
    const int64_t c = addLoan(copyOf(3), 5, "2026-10-01 10:00:00", "2026-10-08", "2026-10-10 10:00:00");
    const int64_t d = addLoan(copyOf(4), 6, "2026-10-01 10:00:00", "2026-10-08", "2026-10-10 10:00:00");
    const int64_t e = addLoan(copyOf(5), 7, "2026-10-01 10:00:00", "2026-10-08", "2026-10-10 10:00:00");
    addFine(a, 3, 15, 3, "paid", "2026-11-02 09:00:00", "2026-11-02 09:00:00", 2);
    // Paid at the first second of November, so it falls inside the default period.
    addFine(b, 4, 5.5, 1, "paid", "2026-11-01 00:00:00", "2026-11-01 00:00:00");      // first second
    // Paid one second before the period, so it is counted only in the October query at the end.
    addFine(c, 5, 10, 2, "paid", "2026-10-31 23:59:59", "2026-10-31 23:59:59", 2);    // the month before
    // Waived fines get no row and add nothing to the amount, but they are counted in the totals
    // label.
    addFine(d, 6, 10, 2, "waived", "2026-11-03 09:00:00", "2026-11-03 09:00:00", 2);  // counted as waived
    // Unpaid fines appear nowhere in this report.
    addFine(e, 7, 10, 2, "unpaid", nullptr, "2026-11-03 09:00:00");
    // Fine `a` was paid inside the period, so its absence from the rows shows the cascade removed
    // it.
    db().run("DELETE FROM loans WHERE id = ?", {a});  // the fine goes with its loan (cascade)
    // A second paid fine for user 3, handled by user 1, on a fresh loan.
    addFine(addLoan(copyOf(6), 3, "2026-10-01 10:00:00", "2026-10-08", "2026-10-10 10:00:00"), 3, 0.25, 2, "paid",
            "2026-11-04 09:00:00", "2026-11-04 09:00:00", 1);

    Json r = report("fines");
    Json got = Json::array();
    for (const Json& row : r["rows"])
        got.push_back(
            Json::array({row["paid_at"], row["patron"], row["days_overdue"], row["amount"], row["handled_by"]}));
    // Rows run by paid_at. A null handled_by stays null, and a set one becomes the handler's name.
    EXPECT_EQ(got, (Json::array({Json::array({"2026-11-01", name(4), 1, 5.5, nullptr}),
                                 Json::array({"2026-11-04", name(3), 2, 0.25, name(1)})})));
    EXPECT_EQ(r["rows"][0]["title"], title(2));
    EXPECT_EQ(r["rows"][0]["library_number"], number(4));
    // 5.5 + 0.25 = 5.75. The label gives the paid count first and the waived count after it.
    EXPECT_EQ(r["totals"], (Json{{"patron", "2 paid, 1 waived"}, {"amount", 5.75}}));

    // October holds only fine c's 10 and no waived fine, so the waived part of the label is left
    // out entirely.
    EXPECT_EQ(report("fines", {{"from", "2026-10-01"}, {"to", "2026-10-31"}})["totals"],
              (Json{{"patron", "1 paid"}, {"amount", 10}}));
}

TEST_F(ReportsTest, FinesReportTitleIsNullWhenTheLoanChainIsBroken) {
    clearActivity();
    const int64_t loan = addLoan(copyOf(1), 3, "2026-10-01 10:00:00", "2026-10-08", "2026-10-11 10:00:00");
    addFine(loan, 3, 15, 3, "paid", "2026-11-02 09:00:00", "2026-11-02 09:00:00");
    // With foreign keys off, deleting the loan skips the cascade and leaves a fine whose loan_id
    // points nowhere. Keys are switched back on before the report runs.
    db().exec("PRAGMA foreign_keys = OFF");
    db().run("DELETE FROM loans WHERE id = ?", {loan});
    db().exec("PRAGMA foreign_keys = ON");
    Json r = report("fines");
    ASSERT_EQ(r["rows"].size(), 1u);
    // The row survives with a null title, and the patron still comes from the fine's own user_id.
    EXPECT_EQ(r["rows"][0]["title"], nullptr);
    EXPECT_EQ(r["rows"][0]["patron"], name(3));
}

TEST_F(ReportsTest, ReservationsReportSummarisesStatusesInOrderOfFirstAppearance) {
    clearActivity();
    Json empty = report("reservations");
    EXPECT_EQ(empty["rows"], Json::array());
    // An empty reservations report has null totals, not a zero count.
    EXPECT_EQ(empty["totals"], nullptr);

    addReservation(3, 1, "waiting", "2026-11-01 09:00:00");
    addReservation(4, 2, "ready", "2026-11-01 10:00:00", "2026-11-02 08:00:00", "2026-11-05 23:59:59");
    addReservation(5, 1, "waiting", "2026-11-02 09:00:00");
    addReservation(6, 3, "cancelled", "2026-11-03 09:00:00");
    addReservation(7, 1, "waiting", "2026-11-04 09:00:00");
    // Created the day before the period, so it is left out, and "fulfilled" never reaches the
    // totals.
    addReservation(7, 4, "fulfilled", "2026-10-31 09:00:00");  // before the period
    Json r = report("reservations");
    ASSERT_EQ(r["rows"].size(), 5u);
    // Statuses show as capitalised words, and ready_at and expires_at are cut to dates.
    EXPECT_EQ(r["rows"][1], (Json{{"created_at", "2026-11-01"},
                                  {"patron", name(4)},
                                  {"library_number", number(4)},
                                  {"title", title(2)},
                                  {"status", "Ready"},
                                  {"ready_at", "2026-11-02"},
                                  {"expires_at", "2026-11-05"}}));
    EXPECT_EQ(r["rows"][0]["status"], "Waiting");
    EXPECT_EQ(r["rows"][0]["ready_at"], nullptr);
    EXPECT_EQ(r["rows"][3]["status"], "Cancelled");
    // Statuses are listed in the order each first appears in the rows: waiting (row 0), ready (row
    // 1), cancelled (row 3). They are not ordered by count, and statuses with no rows are omitted.
    EXPECT_EQ(r["totals"], (Json{{"patron", "3 waiting, 1 ready, 1 cancelled"}}));
}

TEST_F(ReportsTest, InventoryCountsEachTitlesCopiesByWhereTheyAre) {
    clearActivity();
    // Book 20 gets exactly 3 copies: 1 withdrawn, 1 on loan, and 2 ready reservations.
    db().run("DELETE FROM book_copies WHERE book_id = 20");
    const std::string now = "2026-11-01 09:00:00";
    for (const char* acc : {"INV-1", "INV-2", "INV-3"})
        db().run(
            "INSERT INTO book_copies (book_id, accession_number, withdrawn, created_at, updated_at) VALUES (20, ?, 0, "
            "?, ?)",
            {acc, now, now});
    db().run("UPDATE book_copies SET withdrawn = 1 WHERE accession_number = 'INV-1'");
    addLoan(db().value("SELECT id FROM book_copies WHERE accession_number = 'INV-2'").get<int64_t>(), 3, now,
            "2026-11-08");
    // Two ready reservations but only INV-3 left on the shelf, so on_hold is 1 and available is 0.
    // A waiting reservation holds no copy.
    addReservation(4, 20, "ready", now, now, "2026-11-04 23:59:59");
    addReservation(5, 20, "ready", now, now, "2026-11-04 23:59:59");
    addReservation(6, 20, "waiting", now);
    // A title without copies still has its row.
    db().run("INSERT INTO books (title, call_number, created_at, updated_at) VALUES ('AAA Bare', NULL, ?, ?)",
             {now, now});

    Json r = report("inventory");
    const int64_t titles = db().value("SELECT COUNT(*) FROM books").get<int64_t>();
    // There is one row per title, copy-less ones included.
    ASSERT_EQ(r["rows"].size(), static_cast<size_t>(titles));
    bool bareListed = false;
    for (const Json& row : r["rows"])
        if (row["title"] == "AAA Bare") {
            bareListed = true;
            EXPECT_EQ(row, (Json{{"title", "AAA Bare"},
                                 {"call_number", nullptr},
                                 {"copies", 0},
                                 {"available", 0},
                                 {"on_loan", 0},
                                 {"on_hold", 0},
                                 {"withdrawn", 0}}));
        }
    EXPECT_TRUE(bareListed);
    // Uses plain byte comparison of the titles, so the rows must also sort that way for these
    // titles.
    for (size_t i = 1; i < r["rows"].size(); ++i)
        EXPECT_LE(r["rows"][i - 1]["title"].get<std::string>(), r["rows"][i]["title"].get<std::string>());
    for (const Json& row : r["rows"])
        if (row["title"] == title(20)) {
            EXPECT_EQ(row["copies"], 3);
            EXPECT_EQ(row["withdrawn"], 1);
            EXPECT_EQ(row["on_loan"], 1);
            EXPECT_EQ(row["on_hold"], 1);
            EXPECT_EQ(row["available"], 0);
        }
    const int64_t copies = db().value("SELECT COUNT(*) FROM book_copies").get<int64_t>();
    // Only book 20's three copies are off the shelf after clearActivity: one withdrawn, one on
    // loan, one on hold. So available is all copies minus 3 and each of those columns is 1.
    EXPECT_EQ(r["totals"], (Json{{"title", std::to_string(titles) + " titles"},
                                 {"copies", copies},
                                 {"available", copies - 3},
                                 {"on_loan", 1},
                                 {"on_hold", 1},
                                 {"withdrawn", 1}}));
}

TEST_F(ReportsTest, InventoryCountsTitlesWhoseIdsAreFarApart) {
    clearActivity();
    // Ids far beyond the number of titles (a catalogue brought from elsewhere) take the other way
    // of keeping the counts; the figures are the same.
    const std::string t = "2026-11-01 09:00:00";
    // An id of 5000000 lies far past the count of titles.
    db().run(
        "INSERT INTO books (id, title, call_number, created_at, updated_at) VALUES (5000000, 'Far Away', 'FA 1', ?, ?)",
        {t, t});
    for (const char* acc : {"FAR-1", "FAR-2", "FAR-3"})
        db().run(
            "INSERT INTO book_copies (book_id, accession_number, withdrawn, created_at, updated_at) "
            "VALUES (5000000, ?, 0, ?, ?)",
            {acc, t, t});
    db().run("UPDATE book_copies SET withdrawn = 1 WHERE accession_number = 'FAR-3'");
    addLoan(db().value("SELECT id FROM book_copies WHERE accession_number = 'FAR-1'").get<int64_t>(), 3, t,
            "2026-11-08");
    // FAR-3 is withdrawn and FAR-1 is on loan, so this ready reservation takes FAR-2 and nothing
    // of Far Away stays on the shelf.
    addReservation(4, 5000000, "ready", t, t, "2026-11-06 23:59:59");
    // A loan on book 1 checks that, under this way of counting, loans still land on the right
    // title.
    addLoan(copyOf(1), 3, t, "2026-11-08");

    Json r = report("inventory");
    const int64_t copies = db().value("SELECT COUNT(*) FROM book_copies").get<int64_t>();
    for (const Json& row : r["rows"]) {
        if (row["title"] == "Far Away") {
            EXPECT_EQ(row, (Json{{"title", "Far Away"},
                                 {"call_number", "FA 1"},
                                 {"copies", 3},
                                 {"available", 0},
                                 {"on_loan", 1},
                                 {"on_hold", 1},
                                 {"withdrawn", 1}}));
        }
        if (row["title"] == title(1)) {
            EXPECT_EQ(row["on_loan"], 1);
        }
    }
    EXPECT_EQ(r["totals"]["copies"], copies);
    EXPECT_EQ(r["totals"]["on_loan"], 2);
    // Worked out: every copy minus FAR-3 withdrawn, FAR-1 and book 1's copy on loan, and FAR-2 on
    // hold.
    EXPECT_EQ(r["totals"]["available"], copies - 1 /* withdrawn */ - 2 /* on loan */ - 1 /* on hold */);
}

TEST_F(ReportsTest, PatronListShowsCardStatusLoansAndUnpaidFines) {
    clearActivity();
    // The deactivated user's card should read "Inactive".
    db().run("UPDATE users SET is_active = 0 WHERE id = 5");
    addLoan(copyOf(1), 3, "2026-11-01 10:00:00", "2026-11-08");
    addLoan(copyOf(2), 3, "2026-11-01 10:00:00", "2026-11-08");
    // A returned loan does not count in active_loans, so user 3 shows 2.
    addLoan(copyOf(3), 3, "2026-10-01 10:00:00", "2026-10-08", "2026-10-09 10:00:00");
    const int64_t l1 = addLoan(copyOf(4), 4, "2026-10-01 10:00:00", "2026-10-08", "2026-10-09 10:00:00");
    const int64_t l2 = addLoan(copyOf(5), 4, "2026-10-01 10:00:00", "2026-10-08", "2026-10-11 10:00:00");
    const int64_t l3 = addLoan(copyOf(6), 4, "2026-10-01 10:00:00", "2026-10-08", "2026-10-11 10:00:00");
    // 0.1 and 0.2 are unpaid, so summing in cents gives 10 + 20 = 30, shown as 0.3. A plain double
    // sum of 0.1 + 0.2 would not compare equal to 0.3.
    addFine(l1, 4, 0.1, 1, "unpaid", nullptr, "2026-10-09 10:00:00");
    addFine(l2, 4, 0.2, 3, "unpaid", nullptr, "2026-10-11 10:00:00");
    // Paid fines are not part of unpaid_fines.
    addFine(l3, 4, 15, 3, "paid", "2026-10-12 10:00:00", "2026-10-12 10:00:00");

    Json r = report("patrons");
    // Only users with role 'patron' get rows, so staff are left out.
    const int64_t patrons = db().value("SELECT COUNT(*) FROM users WHERE role = 'patron'").get<int64_t>();
    ASSERT_EQ(r["rows"].size(), static_cast<size_t>(patrons));
    for (size_t i = 1; i < r["rows"].size(); ++i)
        EXPECT_LE(r["rows"][i - 1]["name"].get<std::string>(), r["rows"][i]["name"].get<std::string>());
    // Finds a row by library number and returns a null Json when none matches, so a missing patron
    // fails the comparison instead of crashing.
    auto rowOf = [&](int64_t id) {
        for (const Json& row : r["rows"])
            if (row["library_number"] == number(id)) return row;
        return Json();
    };
    // joined shows the user's creation date, today for user 3 in the fixture. valid_until is
    // compared with the date part stored in the database.
    EXPECT_EQ(rowOf(3), (Json{{"library_number", number(3)},
                              {"name", name(3)},
                              {"category", "Student"},
                              {"card", "Active"},
                              {"valid_until", db().value("SELECT substr(valid_until, 1, 10) FROM users WHERE id = 3")},
                              {"joined", "2026-11-05"},
                              {"active_loans", 2},
                              {"unpaid_fines", 0}}));
    EXPECT_EQ(rowOf(4)["unpaid_fines"], 0.3);  // 0.1 + 0.2, in cents
    EXPECT_EQ(rowOf(5)["card"], "Inactive");
    // A third card state, "Expired", sits beside "Active" and "Inactive".
    EXPECT_EQ(rowOf(8)["card"], "Expired");
    // The totals add up the rows: user 3's two open loans and user 4's 0.3 unpaid.
    EXPECT_EQ(r["totals"],
              (Json{{"name", std::to_string(patrons) + " patrons"}, {"active_loans", 2}, {"unpaid_fines", 0.3}}));

    db().run("DELETE FROM fines");
    db().run("DELETE FROM loans");
    // Leaving one patron shows the singular label "1 patron".
    db().run("UPDATE users SET role = 'librarian' WHERE role = 'patron' AND id <> 3");
    EXPECT_EQ(report("patrons")["totals"], (Json{{"name", "1 patron"}, {"active_loans", 0}, {"unpaid_fines", 0}}));
}

TEST_F(ReportsTest, TwelveMonthWindowEndsWithTheMonthOfTo) {
    clearActivity();
    // The window is the twelve months ending with the month of "to": March 2026 gives Apr 2025
    // through Mar 2026.
    Json a = get("/reports/analytics", {{"from", "2026-03-10"}, {"to", "2026-03-20"}}).body;
    EXPECT_EQ(a["trend"]["labels"], Json::parse(R"(["Apr 2025","May 2025","Jun 2025","Jul 2025","Aug 2025","Sep 2025",
        "Oct 2025","Nov 2025","Dec 2025","Jan 2026","Feb 2026","Mar 2026"])"));
    EXPECT_EQ(a["new_patrons"]["labels"], a["trend"]["labels"]);
    // A range across a year end still ends on the month of "to", Jan 2027, and starts eleven
    // months earlier.
    a = get("/reports/analytics", {{"from", "2026-12-01"}, {"to", "2027-01-31"}}).body;
    EXPECT_EQ(a["trend"]["labels"][0], "Feb 2026");
    EXPECT_EQ(a["trend"]["labels"][11], "Jan 2027");

    // Loans on the window's edges: the first second of its first month counts, the day before it
    // and the day after `to` do not; `from` plays no part.
    addLoan(copyOf(1), 3, "2025-03-31 23:59:59", "2025-04-07");
    addLoan(copyOf(2), 3, "2025-04-01 00:00:00", "2025-04-08");
    addLoan(copyOf(3), 3, "2026-03-20 23:59:59", "2026-03-27");
    addLoan(copyOf(4), 3, "2026-03-21 00:00:00", "2026-03-28");
    addLoan(copyOf(5), 3, "2026-03-01 09:00:00", "2026-03-08");
    addEbookLoan(1, 4, "2025-11-15 10:00:00", "2025-11-22 10:00:00");
    a = get("/reports/analytics", {{"from", "2026-03-10"}, {"to", "2026-03-20"}}).body;
    // Index 0 holds the 2025-04-01 loan, and index 11 holds both 2026-03-01 and 2026-03-20
    // 23:59:59. 2025-03-31 falls before the window and 2026-03-21 after "to", and the trend
    // ignores "from".
    EXPECT_EQ(a["trend"]["print"], Json::parse("[1,0,0,0,0,0,0,0,0,0,0,2]"));
    // The November 2025 e-book loan lands at index 7.
    EXPECT_EQ(a["trend"]["ebook"], Json::parse("[0,0,0,0,0,0,0,1,0,0,0,0]"));
    // The totals do use "from": only the 2026-03-20 loan falls in 2026-03-10..20, so the count is
    // 1 while March's trend shows 2.
    EXPECT_EQ(a["totals"]["print_loans"], 1);
}

TEST_F(ReportsTest, AnalyticsRankBooksAndEbooksWithTitleOrderOnTies) {
    clearActivity();
    db().run("UPDATE ebooks SET title = 'Beta' WHERE id = 1");
    db().run("UPDATE ebooks SET title = 'Alpha' WHERE id = 2");
    // E-book 1 gets three sessions from users 3, 4 and 3 (2 readers), and e-book 2 three from user
    // 5 (1 reader). Both count 3, so title breaks the tie and "Alpha" ranks first.
    for (int i = 0; i < 3; ++i) addSession(1, 3 + i % 2, "2026-11-02 10:00:0" + std::to_string(i));
    for (int i = 0; i < 3; ++i) addSession(2, 5, "2026-11-03 10:00:0" + std::to_string(i));
    addSession(3, 6, "2026-11-04 10:00:00");
    // One second before the period, so e-book 4 never appears and the list has three entries.
    addSession(4, 6, "2026-10-31 23:59:59");  // before the period
    // A null category and an empty one both end up under "Uncategorized".
    db().run("UPDATE users SET category = NULL WHERE id = 7");
    db().run("UPDATE users SET category = '' WHERE id = 9");
    addLoan(copyOf(1), 3, "2026-11-01 10:00:00", "2026-11-08");  // Student
    addLoan(copyOf(2), 5, "2026-11-01 10:00:00", "2026-11-08");  // Student
    addLoan(copyOf(3), 7, "2026-11-02 10:00:00", "2026-11-09");  // no category
    addLoan(copyOf(4), 9, "2026-11-02 10:00:00", "2026-11-09");  // empty category
    addLoan(copyOf(5), 6, "2026-11-03 10:00:00", "2026-11-10");  // Senior Citizen
    // A second copy of book 1 gives that title two loans through different copies, so ranking
    // counts by title, not by copy.
    const int64_t second =
        db().run(
                "INSERT INTO book_copies (book_id, accession_number, withdrawn, created_at, updated_at) "
                "VALUES (1, 'SECOND-1', 0, '2026-01-01 09:00:00', '2026-01-01 09:00:00')")
            .lastId;
    addLoan(second, 4, "2026-11-03 10:00:00", "2026-11-10");  // Resident, book 1 again

    Json a = get("/reports/analytics").body;
    EXPECT_EQ(
        a["top_ebooks"][0],
        (Json{{"id", 2}, {"title", "Alpha"}, {"author", a["top_ebooks"][0]["author"]}, {"count", 3}, {"readers", 1}}));
    EXPECT_EQ(a["top_ebooks"][1]["title"], "Beta");
    EXPECT_EQ(a["top_ebooks"][1]["readers"], 2);
    EXPECT_EQ(a["top_ebooks"][2]["id"], 3);
    EXPECT_EQ(a["top_ebooks"].size(), 3u);

    EXPECT_EQ(a["top_books"][0],
              (Json{{"id", 1}, {"title", title(1)}, {"author", a["top_books"][0]["author"]}, {"count", 2}}));
    // Books 1 to 5 each appear once more; book 1 leads with 2, and the four tied at 1 follow in
    // ascending title order.
    EXPECT_EQ(a["top_books"].size(), 5u);
    for (size_t i = 2; i < a["top_books"].size(); ++i)
        EXPECT_LT(a["top_books"][i - 1]["title"].get<std::string>(), a["top_books"][i]["title"].get<std::string>());

    // Categories sort by count descending, then name: Student and Uncategorized tie at 2, then
    // Resident and Senior Citizen tie at 1.
    EXPECT_EQ(a["by_category"], Json::parse(R"([{"category":"Student","count":2},{"category":"Uncategorized","count":2},
        {"category":"Resident","count":1},{"category":"Senior Citizen","count":1}])"));
}

TEST_F(ReportsTest, AnEmptyLibraryAnswersZerosAndEmptyLists) {
    clearActivity();
    // Copies go before books, so no copy is left pointing at a deleted book. Staff users stay so
    // the librarian can still sign in.
    db().run("DELETE FROM book_copies");
    db().run("DELETE FROM books");
    db().run("DELETE FROM ebooks");
    db().run("DELETE FROM users WHERE role = 'patron'");
    Json a = get("/reports/analytics").body;
    EXPECT_EQ(a["totals"], (Json{{"print_loans", 0},
                                 {"returns", 0},
                                 {"ebook_loans", 0},
                                 {"reading_sessions", 0},
                                 {"new_patrons", 0},
                                 {"fines_collected", 0}}));
    // The series keep their twelve slots, all zero, while the ranked lists are empty.
    EXPECT_EQ(a["trend"]["print"], Json(std::vector<int>(12, 0)));
    EXPECT_EQ(a["new_patrons"]["counts"], Json(std::vector<int>(12, 0)));
    EXPECT_EQ(a["top_books"], Json::array());
    EXPECT_EQ(a["top_ebooks"], Json::array());
    EXPECT_EQ(a["by_category"], Json::array());
    struct Case {
        std::string key;
        Json totals;
    };
    // Even with no rows, overdue and reservations give null totals, while the other four give zero
    // counts with plural labels.
    for (const Case& c : {Case{"circulation", {{"title", "0 print, 0 eBook"}}}, Case{"overdue", nullptr},
                          Case{"fines", {{"patron", "0 paid"}, {"amount", 0}}}, Case{"reservations", nullptr},
                          Case{"inventory",
                               {{"title", "0 titles"},
                                {"copies", 0},
                                {"available", 0},
                                {"on_loan", 0},
                                {"on_hold", 0},
                                {"withdrawn", 0}}},
                          Case{"patrons", {{"name", "0 patrons"}, {"active_loans", 0}, {"unpaid_fines", 0}}}}) {
        Json r = report(c.key);
        EXPECT_EQ(r["rows"], Json::array()) << c.key;
        EXPECT_EQ(r["totals"], c.totals) << c.key;
    }
}

}  // namespace
}  // namespace tomewright::testing
