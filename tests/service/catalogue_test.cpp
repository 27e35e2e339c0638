// Printed books and their copies: availability counts, details, search, and every way of
// creating, changing and deleting them, with each refusal.
#include <gtest/gtest.h>

#include "service/core/values.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

class CatalogueTest : public ServiceTest {
protected:
    void SetUp() override {
        librarian = signIn(kLibrarian);
        patronId = firstPatron();
        patron = signIn(number(patronId));
    }

    int64_t firstPatron() {
        return service->db()
            .value("SELECT id FROM users WHERE role = 'patron' AND is_active = 1 ORDER BY id LIMIT 1")
            .get<int64_t>();
    }
    int64_t otherPatron(int64_t index) {
        return service->db()
            .value("SELECT id FROM users WHERE role = 'patron' ORDER BY id LIMIT 1 OFFSET ?", {index})
            .get<int64_t>();
    }

    // Creates a book through the service and answers its details.
    Json createBook(Json body) {
        Answer a = call("POST", "/books", body, librarian);
        EXPECT_EQ(a.status, 201) << a.body.dump();
        return a.body;
    }
    int64_t newBook(int copies, const std::string& title = "Counting Book") {
        return createBook({{"title", title}, {"copies", copies}})["data"]["id"].get<int64_t>();
    }
    std::vector<int64_t> copyIds(int64_t bookId) {
        std::vector<int64_t> ids;
        for (const Row& r : service->db().all("SELECT id FROM book_copies WHERE book_id = ? ORDER BY id", {bookId}))
            ids.push_back(r["id"].get<int64_t>());
        return ids;
    }
    int64_t lend(int64_t copyId, int64_t userId, const std::string& due = "2026-11-12 00:00:00",
                 const Json& returnedAt = nullptr) {
        return service->db()
            .run(
                "INSERT INTO loans (book_copy_id, user_id, borrowed_at, due_at, returned_at, created_at, updated_at) "
                "VALUES (?, ?, '2026-11-05 09:00:00', ?, ?, '2026-11-05 09:00:00', '2026-11-05 09:00:00')",
                {copyId, userId, due, returnedAt})
            .lastId;
    }
    int64_t reserve(int64_t bookId, int64_t userId, const std::string& status) {
        int64_t position =
            service->db()
                .value("SELECT COALESCE(MAX(position), 0) + 1 FROM reservations WHERE book_id = ?", {bookId})
                .get<int64_t>();
        return service->db()
            .run(
                "INSERT INTO reservations (user_id, book_id, status, position, ready_at, expires_at, created_at, "
                "updated_at) VALUES (?, ?, ?, ?, ?, ?, '2026-11-05 09:00:00', '2026-11-05 09:00:00')",
                {userId, bookId, status, position, status == "ready" ? Json("2026-11-05 09:00:00") : Json(nullptr),
                 status == "ready" ? Json("2026-11-08 23:59:59") : Json(nullptr)})
            .lastId;
    }
    void withdraw(int64_t copyId) { service->db().run("UPDATE book_copies SET withdrawn = 1 WHERE id = ?", {copyId}); }
    int64_t count(const std::string& table) {
        return service->db().value("SELECT COUNT(*) FROM " + table).get<int64_t>();
    }
    Answer show(int64_t bookId, const std::string& token) {
        return call("GET", "/books/" + std::to_string(bookId), {}, token);
    }

    std::string librarian, patron;
    int64_t patronId = 0;
};

// ---- availability counts -------------------------------------------------------------------

TEST_F(CatalogueTest, AvailabilityCountsInDetailsAndSearch) {
    struct Case {
        const char* name;
        int copies, withdrawn, onLoan, returned, ready, waiting;
        int copiesCount, available, held, waitingCount;
    };
    const Case cases[] = {
        {"one lent, one held", 3, 0, 1, 0, 1, 0, 3, 1, 1, 0},
        {"all withdrawn, one held: never negative", 2, 2, 0, 0, 1, 0, 0, 0, 1, 0},
        {"returned loans free their copies", 2, 0, 0, 2, 0, 0, 2, 2, 0, 0},
        {"waiting reservations hold nothing back", 2, 0, 1, 0, 0, 3, 2, 1, 0, 3},
        {"more held than free", 2, 0, 1, 0, 2, 0, 2, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("Counts ") + c.name;
        const int64_t bookId = newBook(c.copies, title);
        const auto copies = copyIds(bookId);
        for (int i = 0; i < c.withdrawn; ++i) withdraw(copies[c.copies - 1 - i]);
        for (int i = 0; i < c.onLoan; ++i) lend(copies[i], otherPatron(i));
        for (int i = 0; i < c.returned; ++i)
            lend(copies[i], otherPatron(i), "2026-10-01 00:00:00", "2026-10-02 10:00:00");
        for (int i = 0; i < c.ready; ++i) reserve(bookId, otherPatron(3 + i), "ready");
        for (int i = 0; i < c.waiting; ++i) reserve(bookId, otherPatron(5 + i), "waiting");

        const Json details = show(bookId, librarian).body["data"];
        Answer list = call("GET", "/books", {}, patron, {{"q", title}});
        ASSERT_EQ(list.body["data"].size(), 1u) << list.body.dump();
        for (const Json& record : {details, list.body["data"][0]}) {
            EXPECT_EQ(record["copies_count"], c.copiesCount);
            EXPECT_EQ(record["available_count"], c.available);
            EXPECT_EQ(record["held_count"], c.held);
            EXPECT_EQ(record["waiting_count"], c.waitingCount);
        }
        EXPECT_FALSE(list.body["data"][0].contains("copies"));
    }
}

// ---- details -------------------------------------------------------------------------------

TEST_F(CatalogueTest, DetailsCarryRecordCopiesAndCallerState) {
    const Json created = createBook({{"title", "  The Details  "},
                                     {"author", "A. Writer"},
                                     {"subject", ""},
                                     {"year", "2001"},
                                     {"isbn", " 978-0 "},
                                     {"copies", 3}});
    const int64_t bookId = created["data"]["id"];
    const auto copies = copyIds(bookId);
    // Renumber the first copy so that text order differs from id order.
    service->db().run("UPDATE book_copies SET accession_number = 'Z-1', condition = 'Worn' WHERE id = ?", {copies[0]});
    withdraw(copies[2]);
    const int64_t loanId = lend(copies[1], patronId, "2026-11-12 00:00:00");

    Answer answer = show(bookId, patron);
    ASSERT_EQ(answer.status, 200) << answer.body.dump();
    const Json& data = answer.body["data"];
    std::vector<std::string> keys;
    for (const auto& [k, v] : data.items()) keys.push_back(k);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "kind", "title", "author", "subject", "call_number", "isbn", "publisher",
                                        "year", "shelf_location", "cover_url", "description", "copies_count",
                                        "available_count", "held_count", "waiting_count", "copies", "created_at"}));
    EXPECT_EQ(data["kind"], "book");
    EXPECT_EQ(data["title"], "The Details");
    EXPECT_EQ(data["subject"], nullptr);
    EXPECT_EQ(data["isbn"], "978-0");
    EXPECT_EQ(data["year"], 2001);
    EXPECT_EQ(data["created_at"], "2026-11-05T10:00:00");

    const std::string second = std::string(6 - std::to_string(copies[1]).size(), '0') + std::to_string(copies[1]);
    const std::string third = std::string(6 - std::to_string(copies[2]).size(), '0') + std::to_string(copies[2]);
    EXPECT_EQ(data["copies"], (Json::array({
                                  {{"id", copies[1]},
                                   {"accession_number", second},
                                   {"code", "TW-" + second},
                                   {"condition", nullptr},
                                   {"withdrawn", false},
                                   {"on_loan", true},
                                   {"due_at", "2026-11-12"}},
                                  {{"id", copies[2]},
                                   {"accession_number", third},
                                   {"code", "TW-" + third},
                                   {"condition", nullptr},
                                   {"withdrawn", true},
                                   {"on_loan", false},
                                   {"due_at", nullptr}},
                                  {{"id", copies[0]},
                                   {"accession_number", "Z-1"},
                                   {"code", "TW-Z-1"},
                                   {"condition", "Worn"},
                                   {"withdrawn", false},
                                   {"on_loan", false},
                                   {"due_at", nullptr}},
                              })));

    ASSERT_TRUE(answer.body["my_loan"].is_object()) << answer.body.dump();
    EXPECT_EQ(answer.body["my_loan"]["id"], loanId);
    EXPECT_EQ(answer.body["my_reservation"], nullptr);
    EXPECT_EQ(answer.body["loan_days"], 7);
    EXPECT_EQ(answer.body["pickup_days"], 3);

    // Someone else sees no loan of theirs.
    EXPECT_EQ(show(bookId, librarian).body["my_loan"], nullptr);
}

TEST_F(CatalogueTest, DetailsShowOnlyTheCallersOpenReservation) {
    const int64_t bookId = newBook(1);
    const int64_t closed = reserve(bookId, patronId, "cancelled");
    EXPECT_EQ(show(bookId, patron).body["my_reservation"], nullptr);
    const int64_t open = reserve(bookId, patronId, "waiting");
    reserve(bookId, otherPatron(1), "ready");
    const Json mine = show(bookId, patron).body["my_reservation"];
    ASSERT_TRUE(mine.is_object());
    EXPECT_NE(mine["id"], closed);
    EXPECT_EQ(mine["id"], open);
    EXPECT_EQ(mine["status"], "waiting");
    EXPECT_EQ(mine["book"]["id"], bookId);
}

TEST_F(CatalogueTest, DetailsFollowTheSettings) {
    service->db().run(
        "INSERT OR REPLACE INTO demo_meta (key, value) VALUES ('loan_days', '14'), "
        "('reservation_pickup_days', '5')");
    Answer answer = show(newBook(1), patron);
    EXPECT_EQ(answer.body["loan_days"], 14);
    EXPECT_EQ(answer.body["pickup_days"], 5);
}

TEST_F(CatalogueTest, UnknownBooksAreNotFound) {
    for (const std::string path : {"/books/999999", "/books/abc"}) {
        SCOPED_TRACE(path);
        expectRefusal(call("GET", path, {}, patron), 404, "Not found.");
    }
    expectRefusal(call("GET", "/books/1"), 401, "Unauthenticated.");
}

// ---- search --------------------------------------------------------------------------------

TEST_F(CatalogueTest, SearchLooksAtTitleAuthorSubjectCallNumberAndIsbnOnly) {
    createBook({{"title", "Zeta Computing"},
                {"call_number", "QA76 .B743 2008"},
                {"publisher", "Marker Press"},
                {"shelf_location", "Marker Shelf"},
                {"description", "marker text"},
                {"copies", 1}});
    createBook({{"title", "zeta lower"}, {"author", "Quillon Marsh"}, {"isbn", "111222333X"}, {"copies", 1}});
    createBook({{"title", "Zeta Upper"}, {"subject", "Quillon studies"}, {"copies", 1}});

    struct Case {
        const char* q;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"qa76", {"Zeta Computing"}},
        {"QUILLON", {"Zeta Upper", "zeta lower"}},  // capitals sort before lower case
        {"111222333x", {"zeta lower"}},
        {"marker", {}},  // publisher, shelf and description are not searched
        {"  zeta c  ", {"Zeta Computing"}},
        {"zeta_", {"Zeta Computing", "Zeta Upper", "zeta lower"}},  // "_" matches any one character
        {"ze", {"Zeta Computing", "Zeta Upper", "zeta lower"}},     // shorter than the index's trigrams
        {"\"zeta OR marker\"", {}},                                 // quotes and words are text, not syntax
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        Answer a = call("GET", "/books", {}, patron, {{"q", c.q}});
        ASSERT_EQ(a.status, 200) << a.body.dump();
        std::vector<std::string> titles;
        for (const Json& b : a.body["data"]) titles.push_back(b["title"]);
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(a.body["meta"]["total"], c.titles.size());
    }
}

TEST_F(CatalogueTest, SearchPagesByFortyEightAndOrdersByTitle) {
    for (int i = 0; i < 30; ++i) newBook(1, "Paging " + std::to_string(100 + i));
    const int64_t total = count("books");

    Answer first = call("GET", "/books", {}, patron);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body["meta"],
              (Json{{"current_page", 1}, {"last_page", (total + 47) / 48}, {"total", total}, {"per_page", 48}}));
    EXPECT_EQ(first.body["data"].size(), static_cast<size_t>(std::min<int64_t>(48, total)));
    for (size_t i = 1; i < first.body["data"].size(); ++i)
        EXPECT_LE(first.body["data"][i - 1]["title"].get<std::string>(),
                  first.body["data"][i]["title"].get<std::string>());

    Answer page = call("GET", "/books", {}, patron, {{"q", "Paging"}, {"per_page", "7"}, {"page", "5"}});
    EXPECT_EQ(page.body["meta"]["last_page"], 5);
    ASSERT_EQ(page.body["data"].size(), 2u);
    EXPECT_EQ(page.body["data"][0]["title"], "Paging 128");
}

// ---- create --------------------------------------------------------------------------------

TEST_F(CatalogueTest, CreateStoresTheFieldsAndNumbersNewCopiesByTheirIds) {
    const int64_t nextId = service->db().value("SELECT COALESCE(MAX(id), 0) + 1 FROM book_copies").get<int64_t>();
    // Sequence holds the next id even after deletes; read it when present.
    const Json seq = service->db().value("SELECT seq + 1 FROM sqlite_sequence WHERE name = 'book_copies'");
    const int64_t first = seq.is_null() ? nextId : seq.get<int64_t>();

    Answer a = call("POST", "/books",
                    {{"title", "New Title"},
                     {"author", "  Ann Author "},
                     {"publisher", "   "},
                     {"year", 2027},  // next year is allowed
                     {"copies", "2.9"}},
                    librarian);
    ASSERT_EQ(a.status, 201) << a.body.dump();
    const Json& data = a.body["data"];
    EXPECT_EQ(data["author"], "Ann Author");
    EXPECT_EQ(data["publisher"], nullptr);
    EXPECT_EQ(data["year"], 2027);
    EXPECT_EQ(data["copies_count"], 2);
    EXPECT_EQ(data["available_count"], 2);
    ASSERT_EQ(data["copies"].size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const std::string expected = std::string(6 - std::to_string(first + i).size(), '0') + std::to_string(first + i);
        EXPECT_EQ(data["copies"][i]["id"], first + i);
        EXPECT_EQ(data["copies"][i]["accession_number"], expected);
        EXPECT_EQ(data["copies"][i]["code"], "TW-" + expected);
    }
    EXPECT_EQ(a.body["my_loan"], nullptr);
    const Row stored = service->db().get("SELECT * FROM books WHERE id = ?", {data["id"]});
    EXPECT_EQ(stored["created_at"], "2026-11-05 10:00:00");
    EXPECT_EQ(stored["updated_at"], "2026-11-05 10:00:00");
    EXPECT_EQ(stored["description"], nullptr);
}

TEST_F(CatalogueTest, CreateRefusalsStoreNothing) {
    struct Case {
        const char* name;
        Json body;
        const char* field;
        const char* message;
    };
    const char* const kTitle = "The title field is required.";
    const char* const kYear = "The year is not valid.";
    const char* const kCopies = "The number of copies must be between 1 and 200.";
    const Case cases[] = {
        {"no title", {{"copies", 1}}, "title", kTitle},
        {"blank title", {{"title", "   "}, {"copies", 1}}, "title", kTitle},
        {"title checked before year", {{"title", ""}, {"year", 1200}, {"copies", 1}}, "title", kTitle},
        {"year before 1500", {{"title", "T"}, {"year", 1499}, {"copies", 1}}, "year", kYear},
        {"year two years ahead", {{"title", "T"}, {"year", "2028"}, {"copies", 1}}, "year", kYear},
        {"year with a fraction", {{"title", "T"}, {"year", "2000.5"}, {"copies", 1}}, "year", kYear},
        {"year as words", {{"title", "T"}, {"year", "MMXX"}, {"copies", 1}}, "year", kYear},
        {"year checked before copies", {{"title", "T"}, {"year", "x"}, {"copies", 0}}, "year", kYear},
        {"no copies", {{"title", "T"}}, "copies", kCopies},
        {"zero copies", {{"title", "T"}, {"copies", 0}}, "copies", kCopies},
        {"too many copies", {{"title", "T"}, {"copies", 201}}, "copies", kCopies},
        {"copies not a number", {{"title", "T"}, {"copies", "many"}}, "copies", kCopies},
    };
    const int64_t books = count("books"), copies = count("book_copies");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusal(call("POST", "/books", c.body, librarian), 422, c.message, c.field);
    }
    EXPECT_EQ(count("books"), books);
    EXPECT_EQ(count("book_copies"), copies);

    expectRefusal(call("POST", "/books", {{"title", "T"}, {"copies", 1}}, patron), 403, "Only librarians can do this.");

    Answer bounds = call("POST", "/books", {{"title", "Bounds"}, {"year", "1500"}, {"copies", 200}}, librarian);
    ASSERT_EQ(bounds.status, 201);
    EXPECT_EQ(bounds.body["data"]["copies_count"], 200);
    Answer emptyYear = call("POST", "/books", {{"title", "No Year"}, {"year", ""}, {"copies", 1}}, librarian);
    EXPECT_EQ(emptyYear.body["data"]["year"], nullptr);
}

TEST_F(CatalogueTest, CreateRollsBackWhenACopyCannotBeAdded) {
    // The store refuses the third new copy of a request: nothing of the request stays.
    const int64_t bookId = newBook(1);
    const int64_t third = copyIds(bookId).back() + 3;
    service->db().run(
        "CREATE TRIGGER refuse_copy BEFORE INSERT ON book_copies WHEN (SELECT MAX(id) FROM book_copies) + 1 "
        ">= " +
        std::to_string(third) + " BEGIN SELECT RAISE(ABORT, 'no room'); END");
    const int64_t books = count("books"), copies = count("book_copies");

    Answer a = call("POST", "/books", {{"title", "Doomed"}, {"copies", 3}}, librarian);
    EXPECT_EQ(a.status, 500) << a.body.dump();
    Answer more = call("POST", "/books/" + std::to_string(bookId) + "/copies", {{"count", 3}}, librarian);
    EXPECT_EQ(more.status, 500) << more.body.dump();
    EXPECT_EQ(count("books"), books);
    EXPECT_EQ(count("book_copies"), copies);
    // The client hears a generic sentence, never the store's own words.
    EXPECT_EQ(a.body["message"].get<std::string>().find("no room"), std::string::npos) << a.body.dump();
    EXPECT_EQ(a.body["message"].get<std::string>().rfind("Something went wrong. Incident ", 0), 0u) << a.body.dump();
}

TEST_F(CatalogueTest, NewCopiesSkipNumbersTakenByRenumbering) {
    // A copy renumbered by hand to what automatic numbering reaches later must not block new copies.
    const int64_t bookId = newBook(1);
    const int64_t next = copyIds(bookId).back() + 2;
    const std::string taken = zeroPad(next, 6);
    ASSERT_EQ(
        call("PUT", "/copies/" + std::to_string(copyIds(bookId)[0]), {{"accession_number", taken}}, librarian).status,
        200);

    Answer created = call("POST", "/books", {{"title", "Still Works"}, {"copies", 3}}, librarian);
    ASSERT_EQ(created.status, 201) << created.body.dump();
    Answer more = call("POST", "/books/" + std::to_string(bookId) + "/copies", {{"count", 2}}, librarian);
    ASSERT_EQ(more.status, 200) << more.body.dump();
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM book_copies WHERE accession_number = ?", {taken}), 1);
    EXPECT_EQ(service->db().value("SELECT COUNT(DISTINCT accession_number) = COUNT(*) FROM book_copies"), 1);
    EXPECT_EQ(created.body["data"]["copies_count"], 3);
    EXPECT_EQ(more.body["data"]["copies_count"], 3);
}

TEST_F(CatalogueTest, TextFieldsHaveLimits) {
    struct Case {
        const char* field;
        size_t limit;
    };
    const Case cases[] = {{"title", 255},          {"author", 255},     {"subject", 255},
                          {"call_number", 64},     {"isbn", 32},        {"publisher", 255},
                          {"shelf_location", 120}, {"cover_url", 2048}, {"description", 5000}};
    const int64_t books = count("books");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Json body = {{"title", "Limits"}, {"copies", 1}};
        body[c.field] = std::string(c.limit + 1, 'x');
        std::string label = c.field;
        for (char& ch : label)
            if (ch == '_') ch = ' ';
        expectRefusal(call("POST", "/books", body, librarian), 422,
                      "The " + label + " may not be longer than " + std::to_string(c.limit) + " characters.", c.field);
        // Characters, not bytes: the limit itself in two-byte letters is fine.
        std::string atLimit;
        for (size_t i = 0; i < c.limit; ++i) atLimit += "\xC3\xB1";
        body[c.field] = atLimit;
        EXPECT_EQ(call("POST", "/books", body, librarian).status, 201);
    }
    EXPECT_EQ(count("books"), books + static_cast<int64_t>(std::size(cases)));
    const int64_t copy = copyIds(newBook(1))[0];
    expectRefusal(call("PUT", "/copies/" + std::to_string(copy), {{"condition", std::string(256, 'c')}}, librarian),
                  422, "The condition may not be longer than 255 characters.", "condition");
}

// ---- update --------------------------------------------------------------------------------

TEST_F(CatalogueTest, UpdateWritesOnlyTheFieldsSent) {
    const Json created =
        createBook({{"title", "Before"}, {"author", "Someone"}, {"subject", "Things"}, {"year", 1999}, {"copies", 1}});
    const std::string path = "/books/" + created["data"]["id"].dump();
    clock->advance(std::chrono::hours(1));

    Answer a = call("PUT", path, {{"author", ""}}, librarian);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["data"]["author"], nullptr);
    EXPECT_EQ(a.body["data"]["title"], "Before");
    EXPECT_EQ(a.body["data"]["subject"], "Things");
    EXPECT_EQ(a.body["data"]["year"], 1999);
    EXPECT_EQ(a.body["data"]["copies"].size(), 1u);
    const std::string updatedAt = "SELECT updated_at FROM books WHERE id = " + created["data"]["id"].dump();
    EXPECT_EQ(service->db().value(updatedAt), "2026-11-05 11:00:00");

    clock->advance(std::chrono::hours(1));
    a = call("PUT", path, {{"unknown", "x"}}, librarian);  // nothing to write
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(service->db().value(updatedAt), "2026-11-05 11:00:00");

    a = call("PUT", path, {{"title", " After "}, {"year", ""}}, librarian);
    EXPECT_EQ(a.body["data"]["title"], "After");
    EXPECT_EQ(a.body["data"]["year"], nullptr);
}

TEST_F(CatalogueTest, UpdateRefusals) {
    const std::string path = "/books/" + std::to_string(newBook(1, "Keep Me"));
    struct Case {
        const char* name;
        std::string path;
        Json body;
        int status;
        const char* message;
        const char* field;
    };
    const Case cases[] = {
        {"empty title", path, {{"title", ""}}, 422, "The title field is required.", "title"},
        {"null title", path, {{"title", nullptr}}, 422, "The title field is required.", "title"},
        {"bad year", path, {{"year", 3000}}, 422, "The year is not valid.", "year"},
        {"fields are checked before the book is looked up",
         "/books/999999",
         {{"year", 1}},
         422,
         "The year is not valid.",
         "year"},
        {"no such book", "/books/999999", {{"title", "Fine"}}, 404, "Not found.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusal(call("PUT", c.path, c.body, librarian), c.status, c.message, c.field);
    }
    EXPECT_EQ(show(std::stoll(path.substr(7)), patron).body["data"]["title"], "Keep Me");
    expectRefusal(call("PUT", path, {{"title", "Mine"}}, patron), 403, "Only librarians can do this.");
}

// ---- delete --------------------------------------------------------------------------------

TEST_F(CatalogueTest, DeleteRemovesUnlentBooksWithCopiesAndReservations) {
    const std::string admin = signIn(kAdmin);
    const int64_t bookId = newBook(2);
    reserve(bookId, patronId, "waiting");
    const std::string path = "/books/" + std::to_string(bookId);

    expectRefusal(call("DELETE", path, {}, librarian), 403, "Only the library administrator can do this.");
    Answer a = call("DELETE", path, {}, admin);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body, (Json{{"ok", true}}));
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM book_copies WHERE book_id = ?", {bookId}), 0);
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM reservations WHERE book_id = ?", {bookId}), 0);
    expectRefusal(show(bookId, patron), 404, "Not found.");

    // Deleting what is not there is still fine.
    EXPECT_EQ(call("DELETE", path, {}, admin).body, (Json{{"ok", true}}));
    EXPECT_EQ(call("DELETE", "/books/nothing", {}, admin).status, 200);
}

TEST_F(CatalogueTest, DeleteRefusesBooksWithLoanHistory) {
    const std::string admin = signIn(kAdmin);
    const int64_t returned = newBook(2, "Returned Long Ago");
    lend(copyIds(returned)[1], patronId, "2025-01-10 00:00:00", "2025-01-09 12:00:00");
    const int64_t open = newBook(1, "Out Now");
    lend(copyIds(open)[0], patronId);
    for (int64_t bookId : {returned, open}) {
        Answer a = call("DELETE", "/books/" + std::to_string(bookId), {}, admin);
        expectRefusal(a, 422, "This book has loan history. Withdraw its copies instead of deleting it.");
        EXPECT_FALSE(a.body.contains("errors"));
        EXPECT_EQ(show(bookId, admin).status, 200);
    }
}

// ---- copies --------------------------------------------------------------------------------

TEST_F(CatalogueTest, AddCopies) {
    const int64_t bookId = newBook(1);
    const std::string path = "/books/" + std::to_string(bookId) + "/copies";
    const int64_t copies = count("book_copies");
    const char* const kCopies = "The number of copies must be between 1 and 200.";
    struct Case {
        Json body;
        std::string path;
        int status;
        const char* message;
        const char* field;
    };
    const Case refusals[] = {
        {Json::object(), path, 422, kCopies, "count"},
        {{{"count", 0}}, path, 422, kCopies, "count"},
        {{{"count", 201}}, path, 422, kCopies, "count"},
        {{{"count", "two"}}, path, 422, kCopies, "count"},
        {{{"count", 0}}, "/books/999999/copies", 422, kCopies, "count"},
        {{{"count", 2}}, "/books/999999/copies", 404, "Not found.", ""},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.body.dump() + " " + c.path);
        expectRefusal(call("POST", c.path, c.body, librarian), c.status, c.message, c.field);
    }
    EXPECT_EQ(count("book_copies"), copies);

    Answer a = call("POST", path, {{"count", "3"}}, librarian);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["data"]["copies_count"], 4);
    EXPECT_EQ(a.body["data"]["copies"].size(), 4u);
    for (const Json& copy : a.body["data"]["copies"])
        EXPECT_EQ(copy["accession_number"].get<std::string>(),
                  std::string(6 - copy["id"].dump().size(), '0') + copy["id"].dump());
}

TEST_F(CatalogueTest, NewCopiesDoNotWakeWaitingReservations) {
    const int64_t bookId = newBook(1);
    lend(copyIds(bookId)[0], otherPatron(1));
    const int64_t waiting = reserve(bookId, patronId, "waiting");
    call("POST", "/books/" + std::to_string(bookId) + "/copies", {{"count", 1}}, librarian);
    EXPECT_EQ(service->db().value("SELECT status FROM reservations WHERE id = ?", {waiting}), "waiting");
}

TEST_F(CatalogueTest, CopyChangesAndTheirRefusals) {
    const int64_t bookId = newBook(3);
    const auto ids = copyIds(bookId);
    const std::string shelf = "/copies/" + std::to_string(ids[0]);
    const std::string lent = "/copies/" + std::to_string(ids[1]);
    lend(ids[1], patronId);
    service->db().run("UPDATE book_copies SET accession_number = 'TAKEN-1' WHERE id = ?", {ids[2]});

    struct Case {
        const char* name;
        std::string path;
        Json body;
        int status;
        const char* message;
        const char* field;
    };
    const Case refusals[] = {
        {"no such copy", "/copies/999999", {{"condition", "x"}}, 404, "Not found.", ""},
        {"withdrawing a lent copy",
         lent,
         {{"withdrawn", "true"}},
         422,
         "This copy is on loan. Return it before withdrawing.",
         ""},
        {"on loan comes before a bad number",
         lent,
         {{"withdrawn", 1}, {"accession_number", "AB_12"}},
         422,
         "This copy is on loan. Return it before withdrawing.",
         ""},
        {"underscore",
         shelf,
         {{"accession_number", "AB_12"}},
         422,
         "Use letters, digits and dashes only.",
         "accession_number"},
        {"empty number",
         shelf,
         {{"accession_number", "  "}},
         422,
         "Use letters, digits and dashes only.",
         "accession_number"},
        {"33 characters",
         shelf,
         {{"accession_number", std::string(33, 'A')}},
         422,
         "Use letters, digits and dashes only.",
         "accession_number"},
        {"number of another copy",
         shelf,
         {{"accession_number", "taken-1"}, {"condition", "Lost cover"}},
         422,
         "The accession number has already been taken.",
         "accession_number"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        expectRefusal(call("PUT", c.path, c.body, librarian), c.status, c.message, c.field);
    }
    const Row untouched = service->db().get("SELECT * FROM book_copies WHERE id = ?", {ids[0]});
    EXPECT_EQ(untouched["condition"], nullptr);
    EXPECT_EQ(untouched["withdrawn"], 0);

    // A lent copy may still be renumbered, noted, or "un-withdrawn".
    EXPECT_EQ(call("PUT", lent, {{"withdrawn", false}, {"condition", "Fine"}}, librarian).status, 200);

    Answer a = call("PUT", shelf, {{"accession_number", "  ab-12 "}, {"condition", "  Spine torn "}}, librarian);
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["data"]["id"], bookId);
    Row copy = service->db().get("SELECT * FROM book_copies WHERE id = ?", {ids[0]});
    EXPECT_EQ(copy["accession_number"], "AB-12");
    EXPECT_EQ(copy["condition"], "Spine torn");

    // The copy's own number is not "taken".
    EXPECT_EQ(call("PUT", shelf, {{"accession_number", "AB-12"}}, librarian).status, 200);
    EXPECT_EQ(call("PUT", shelf, {{"condition", ""}}, librarian).status, 200);
    EXPECT_EQ(service->db().value("SELECT condition FROM book_copies WHERE id = ?", {ids[0]}), nullptr);

    // Withdrawing and restoring move only the counts.
    const int64_t holder = reserve(bookId, otherPatron(2), "ready");
    a = call("PUT", shelf, {{"withdrawn", true}}, librarian);
    EXPECT_EQ(a.body["data"]["copies_count"], 2);
    EXPECT_EQ(a.body["data"]["available_count"], 0);
    a = call("PUT", shelf, {{"withdrawn", "no"}}, librarian);
    EXPECT_EQ(a.body["data"]["copies_count"], 3);
    EXPECT_EQ(a.body["data"]["available_count"], 1);
    EXPECT_EQ(service->db().value("SELECT status FROM reservations WHERE id = ?", {holder}), "ready");

    expectRefusal(call("PUT", shelf, {{"condition", "x"}}, patron), 403, "Only librarians can do this.");
}

}  // namespace
}  // namespace tomewright::testing
