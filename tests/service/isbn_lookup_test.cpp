// The ISBN look-up against a local stand-in for Open Library, and the rules that turn Open
// Library's classifications into call numbers and shelf sections.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <thread>

#include "service/catalogue/open_library_records.h"
#include "service/net/outside_client.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// The one message every no-result case checks for: an unusable ISBN, nothing found, unreadable
// answers, a held request and a refused connection.
const char* const kNoDetails = "No details found for this ISBN. Fill in the form by hand.";
// Cover host handed to the service; expected cover links are this host followed by /b/id/<cover
// id>-M.jpg.
const char* const kCovers = "http://covers.example";

// Answers /isbn/{isbn}.json and /search.json from tables the test fills in; records every request.
class FakeOpenLibrary {
public:
    // A canned answer; for status 302 the body is the redirect target rather than content.
    struct Reply {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };

    // Routes are registered before binding; bind_to_any_port picks a free loopback port, the
    // server listens on its own thread, and the loop waits until it is running so the first
    // request cannot arrive before the listener.
    FakeOpenLibrary() {
        server.Get(R"(/isbn/([^/]+)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
            // The captured path part is the key into the edition table, so an ISBN the test never
            // registered gets a 404.
            answer(req, res, editions, req.matches[1]);
        });
        server.Get("/books/OL1M.json", [this](const httplib::Request& req, httplib::Response& res) {
            // This fixed path reads the edition table under the key "moved", which a 302 reply
            // pointing here uses to serve a second edition.
            answer(req, res, editions, "moved");
        });
        server.Get("/search.json", [this](const httplib::Request& req, httplib::Response& res) {
            std::string q = req.get_param_value("q");
            // rfind at position 0 tests for an "isbn:" prefix: "isbn:9780132350884" looks up key
            // 9780132350884, while any other query is looked up whole.
            answer(req, res, searches, q.rfind("isbn:", 0) == 0 ? q.substr(5) : q);
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Releasing first lets any handler still waiting in answer return before the server stops and
    // its thread is joined.
    ~FakeOpenLibrary() {
        release();
        server.stop();
        thread.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    // The setters lock because handlers read the tables on the server's threads while the test
    // thread writes them.
    void edition(const std::string& isbn, Reply reply) {
        std::lock_guard lock(mutex);
        editions[isbn] = std::move(reply);
    }
    void search(const std::string& isbn, Reply reply) {
        std::lock_guard lock(mutex);
        searches[isbn] = std::move(reply);
    }
    void searchDoc(const std::string& isbn, const Json& doc) {
        // Wraps one document in the numFound and docs shape of a search answer.
        search(isbn, {200, Json{{"numFound", 1}, {"docs", Json::array({doc})}}.dump()});
    }
    // Requests wait (until released) before they are answered.
    void stall(bool on) {
        std::lock_guard lock(mutex);
        stalled = on;
        wake.notify_all();
    }
    void release() { stall(false); }
    // Returns a copy made under the lock, so the test reads a steady list while handlers keep
    // logging.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return log;
    }
    void forgetRequests() {
        std::lock_guard lock(mutex);
        log.clear();
    }

    httplib::Server server;

private:
    // Each request is logged with only q, fields and limit, in that order, the first after ? and
    // the rest after &, using decoded values; e.g. the search for 9780132350884 logs
    // /search.json?q=isbn:9780132350884&fields=...&limit=1.
    void answer(const httplib::Request& req, httplib::Response& res, const std::map<std::string, Reply>& table,
                const std::string& key) {
        std::unique_lock lock(mutex);
        std::string line = req.path;
        for (const char* name : {"q", "fields", "limit"})
            if (req.has_param(name))
                line += std::string(line == req.path ? "?" : "&") + name + "=" + req.get_param_value(name);
        // Logging comes before the stall, so a request that is held or times out still counts.
        log.push_back(line);
        // wait releases the mutex while blocked, so the test can still change tables or call
        // release.
        wake.wait(lock, [this] { return !stalled; });
        auto it = table.find(key);
        if (it == table.end()) {
            res.status = 404;
            res.set_content(R"({"error": "notfound"})", "application/json");
            return;
        }
        res.status = it->second.status;
        // set_redirect sends the stored body as the redirect target.
        if (res.status == 302) {
            res.set_redirect(it->second.body);
            return;
        }
        res.set_content(it->second.body, it->second.type);
    }

    // Guards the tables, the stalled flag and the log, which the test thread and the handler
    // threads share.
    std::mutex mutex;
    std::condition_variable wake;
    bool stalled = false;
    std::map<std::string, Reply> editions, searches;
    std::vector<std::string> log;
    std::thread thread;
    int port = 0;
};

// The local server is a member, so each test starts with empty tables and an empty log.
class IsbnLookupTest : public ServiceTest {
protected:
    void SetUp() override {
        // The service is reopened against the local server before signing in, so the token belongs
        // to the service the test uses.
        useHost(fake.url());
        librarian = signIn(kLibrarian);
    }
    void useHost(const std::string& openLibrary) {
        // The old service is destroyed before a new one opens on the same data directory and
        // clock; the new one has its own empty look-up cache.
        service.reset();
        ServiceOptions options;
        options.dataDir = dir.path();
        options.clock = clock;
        options.hosts.openLibrary = openLibrary;
        options.hosts.covers = kCovers;
        service = LibraryService::open(options);
    }
    // The ISBN goes into the path as typed; cleaning it is the service's job.
    Answer lookup(const std::string& isbn) { return call("GET", "/lookup/isbn/" + isbn, {}, librarian); }

    FakeOpenLibrary fake;
    std::string librarian;
};

const Json kEdition = {
    {"title", "Clean Code"},
    {"subtitle", "A Handbook of Agile Software Craftsmanship"},
    {"publish_date", "August 1, 2008"},
    {"by_statement", "Robert C. Martin ... [et al.]"},
    {"publishers", {"Prentice Hall", "Pearson"}},
    {"covers", {12345, 678}},
    {"lc_classifications", {"QA76.76.D47 M365 2008"}},
};
// The LCC entry is in the padded form, unlike the edition's, but normalizes to the same call
// number.
const Json kSearchDoc = {
    {"title", "Clean code (search)"},
    {"author_name", {"Robert C. Martin", "Second Author", "Third Author", "Fourth Author"}},
    {"first_publish_year", 2007},
    {"subject", {"Agile software development", "Computer software"}},
    {"publisher", {"Search Publisher"}},
    {"cover_i", 999},
    {"lcc", {"QA-0076.76000000.D47 M365 2008"}},
    {"ddc", {"005.1"}},
};

// The edition gives title and subtitle joined by ": ", the first publisher, the year from
// publish_date, the first cover id and the call number; the search gives the authors, of which
// only the first three of four are kept, and the first subject; the shelf follows the QA class.
TEST_F(IsbnLookupTest, CombinesTheEditionAndTheSearchDocument) {
    fake.edition("9780132350884", {200, kEdition.dump()});
    fake.searchDoc("9780132350884", kSearchDoc);

    // Hyphens are dropped, so both requests use the bare 13-digit ISBN.
    Answer a = lookup("978-0-13-235088-4");
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body, (Json{{"data",
                             {{"title", "Clean Code: A Handbook of Agile Software Craftsmanship"},
                              {"author", "Robert C. Martin, Second Author, Third Author"},
                              {"subject", "Agile software development"},
                              {"publisher", "Prentice Hall"},
                              {"year", 2008},
                              {"isbn", "9780132350884"},
                              {"cover_url", std::string(kCovers) + "/b/id/12345-M.jpg"},
                              {"call_number", "QA76.76 .D47 M365 2008"},
                              {"shelf_location", "Science (Q)"}}}}));
    // Exactly two requests are made, the edition first and then one search asking for a fixed
    // field list and one result.
    EXPECT_EQ(fake.requests(),
              (std::vector<std::string>{"/isbn/9780132350884.json",
                                        "/search.json?q=isbn:9780132350884&fields=title,author_name,first_publish_year,"
                                        "isbn,subject,cover_i,publisher,language,lcc,ddc&limit=1"}));
}

TEST_F(IsbnLookupTest, FillsGapsFromWhicheverAnswerHasThem) {
    struct Case {
        const char* name;
        std::optional<Json> edition;  // nullopt: the edition is not found
        std::optional<Json> doc;      // nullopt: the search finds nothing
        Json expected;                // the fields to compare
    };
    // Traced: "c1998" is not a whole word and 1450 is below 1500, so 2015 is the year; an edition
    // covers list holding only -1 still beats the search cover and gives null, while an empty list
    // falls back; an empty edition LC list still beats the search lcc, so the call number comes
    // from Dewey while the shelf follows the search lcc.
    const Case cases[] = {
        {"search only",
         std::nullopt,
         kSearchDoc,
         {{"title", "Clean code (search)"},
          {"publisher", "Search Publisher"},
          {"year", 2007},
          {"cover_url", std::string(kCovers) + "/b/id/999-M.jpg"},
          {"call_number", "QA76.76 .D47 M365 2008"}}},
        {"edition only",
         kEdition,
         std::nullopt,
         {{"author", "Robert C. Martin ... [et al.]"}, {"subject", nullptr}, {"shelf_location", nullptr}}},
        {"edition without title takes the search title and its own subtitle",
         Json{{"subtitle", "Sub"}},
         Json{{"title", "Found"}},
         {{"title", "Found: Sub"}, {"author", nullptr}, {"year", nullptr}}},
        {"year only as a whole word, 1500 to 2099",
         Json{{"title", "T"}, {"publish_date", "c1998, printed 1450, reissued 2015"}},
         Json{{"first_publish_year", 1990}},
         {{"year", 2015}}},
        {"no year in the edition falls back to the search",
         Json{{"title", "T"}, {"publish_date", "19th century"}},
         Json{{"first_publish_year", 1890}},
         {{"year", 1890}}},
        {"edition covers win even when unusable",
         Json{{"title", "T"}, {"covers", {-1}}},
         Json{{"cover_i", 55}},
         {{"cover_url", nullptr}}},
        {"empty edition covers fall back to the search cover",
         Json{{"title", "T"}, {"covers", Json::array()}},
         Json{{"cover_i", 55}},
         {{"cover_url", std::string(kCovers) + "/b/id/55-M.jpg"}}},
        {"edition LC list wins even when it gives nothing; Dewey then decides",
         Json{{"title", "T"}, {"lc_classifications", Json::array()}},
         Json{{"lcc", {"QA-0076"}}, {"ddc", {"005.133"}}},
         {{"call_number", "005.133"}, {"shelf_location", "Science (Q)"}}},
        {"values of the wrong type count as missing",
         Json{{"title", 42}, {"publishers", "Not a list"}, {"covers", "x"}, {"publish_date", 2001}},
         Json{{"title", "Typed"},
              {"author_name", "Not a list"},
              {"publisher", {7}},
              {"first_publish_year", "1999"},
              {"subject", {nullptr}}},
         {{"title", "Typed"}, {"author", nullptr}, {"publisher", nullptr}, {"year", nullptr}, {"subject", nullptr}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own ISBN, suffixes 10 to 18, so an answer remembered from an earlier
        // case is never reused.
        const std::string isbn = "97800000000" + std::to_string(10 + n++);
        // Without an edition entry the local server answers 404 for it.
        if (c.edition) fake.edition(isbn, {200, c.edition->dump()});
        fake.search(isbn, {200, Json{{"docs", c.doc ? Json::array({*c.doc}) : Json::array()}}.dump()});
        Answer a = lookup(isbn);
        ASSERT_EQ(a.status, 200) << a.body.dump();
        // Only the listed fields are compared.
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(a.body["data"][key], value) << key;
        EXPECT_EQ(a.body["data"]["isbn"], isbn);
    }
}

TEST_F(IsbnLookupTest, FollowsTheEditionRedirect) {
    // The first request gets a 302 to the fixed edition path, and the title below shows the
    // redirect was followed.
    fake.edition("0132350882", {302, "/books/OL1M.json"});
    fake.edition("moved", {200, Json{{"title", "Moved Edition"}}.dump()});
    Answer a = lookup("0-13-235088-2");
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["data"]["title"], "Moved Edition");
}

TEST_F(IsbnLookupTest, NoResultAnswers404) {
    struct Case {
        const char* name;
        std::string typed;
        FakeOpenLibrary::Reply edition, search;
        size_t requests;
    };
    // Five and twelve characters are refused before any request; every other case asks for the
    // edition and the search once each.
    const Case cases[] = {
        {"too short: nothing is asked", "12345", {}, {}, 0},
        {"twelve characters", "123456789012", {}, {}, 0},
        {"not found anywhere", "9789999999991", {404, "{}"}, {200, R"({"numFound": 0, "docs": []})"}, 2},
        {"answers that are not JSON", "978999999999X", {200, "<html>busy</html>", "text/html"}, {200, "docs:"}, 2},
        {"JSON of the wrong shape", "9789999999983", {200, "[1, 2]"}, {200, R"({"docs": [5]})"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string isbn;
        // Keeping digits and X registers the replies under the key the service asks with; in the
        // fourth case the trailing X stays.
        for (char ch : c.typed)
            if (std::isdigit(static_cast<unsigned char>(ch)) || ch == 'X') isbn += ch;
        fake.edition(isbn, c.edition);
        fake.search(isbn, c.search);
        // Clearing the log makes the counts below per case.
        fake.forgetRequests();
        Answer a = lookup(c.typed);
        expectRefusal(a, 404, kNoDetails);
        EXPECT_FALSE(a.body.contains("errors"));
        EXPECT_EQ(fake.requests().size(), c.requests);
        // The no-result answer is remembered too.
        expectRefusal(lookup(c.typed), 404, kNoDetails);
        // The count is unchanged, so the second no-result came from memory.
        EXPECT_EQ(fake.requests().size(), c.requests);
    }
}

TEST_F(IsbnLookupTest, RemembersEachIsbnForTheLifeOfTheService) {
    fake.edition("9780132350884", {200, kEdition.dump()});
    const Json first = lookup("9780132350884").body;
    ASSERT_EQ(first["data"]["title"], "Clean Code: A Handbook of Agile Software Craftsmanship");
    fake.edition("9780132350884", {200, Json{{"title", "Changed"}}.dump()});
    fake.forgetRequests();

    // The space is dropped, giving the same key, and no request reaches the local server although
    // its answer has changed.
    EXPECT_EQ(lookup("978 0132350884").body, first);
    EXPECT_TRUE(fake.requests().empty());
    // Cache keys are "i:" followed by the cleaned ISBN.
    EXPECT_TRUE(service->library().outside().cache().contains("i:9780132350884"));

    // A lower-case x is kept as typed, so it is a different key.
    fake.edition("013235088x", {200, Json{{"title", "Lower"}}.dump()});
    EXPECT_EQ(lookup("013235088x").body["data"]["isbn"], "013235088x");

    useHost(fake.url());  // a new service starts with an empty cache
    // The fresh service asks again and sees the changed edition.
    EXPECT_EQ(lookup("9780132350884").body["data"]["title"], "Changed");
}

TEST_F(IsbnLookupTest, UnansweredRequestsAreMissingDataButNotRemembered) {
    // Short limits make the held request give up rather than block the test.
    service->library().outside().setLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(250), 1 << 20});
    fake.edition("9780132350884", {200, kEdition.dump()});
    // Every request is now logged and held, so the look-up times out and reports no details.
    fake.stall(true);
    expectRefusal(lookup("9780132350884"), 404, kNoDetails);
    EXPECT_FALSE(service->library().outside().cache().contains("i:9780132350884"));

    fake.release();
    // Once released, the same ISBN is asked again and succeeds, which a remembered no-result would
    // have prevented.
    Answer a = lookup("9780132350884");
    ASSERT_EQ(a.status, 200) << a.body.dump();
    EXPECT_EQ(a.body["data"]["publisher"], "Prentice Hall");

    // A service that fails on its side is also asked again next time.
    fake.edition("9780000000001", {503, "{}"});
    fake.search("9780000000001", {200, Json{{"docs", Json::array({Json{{"title", "Half"}}})}}.dump()});
    EXPECT_EQ(lookup("9780000000001").body["data"]["title"], "Half");
    fake.edition("9780000000001", {200, Json{{"title", "Whole"}}.dump()});
    EXPECT_EQ(lookup("9780000000001").body["data"]["title"], "Whole");
}

TEST_F(IsbnLookupTest, NothingListeningIsNoResult) {
    useHost("http://127.0.0.1:1");  // nothing listens on port 1: the connection is refused
    service->library().outside().setLimits({std::chrono::milliseconds(1000), std::chrono::milliseconds(2000), 1 << 20});
    // A refused connection is reported like an ISBN with no details, and nothing is cached.
    expectRefusal(lookup("9780132350884"), 404, kNoDetails);
    EXPECT_FALSE(service->library().outside().cache().contains("i:9780132350884"));
}

TEST_F(IsbnLookupTest, OnlyStaffMayLookUp) {
    // The first active patron by id is used, whoever the demo data holds.
    const std::string patron =
        signIn(number(service->db()
                          .value("SELECT id FROM users WHERE role = 'patron' AND is_active = 1 ORDER BY id LIMIT 1")
                          .get<int64_t>()));
    expectRefusal(call("GET", "/lookup/isbn/9780132350884", {}, patron), 403, "Only librarians can do this.");
    // The role check happens before any outside request.
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(IsbnLookupTest, ClientReportsWhyARequestFailed) {
    OutsideClient client;
    fake.edition("1", {500, "{}"});
    try {
        // A 500 answer throws an OutsideError carrying the status and marked transient.
        client.getJson(fake.url(), "/isbn/1.json");
        FAIL() << "no error";
    } catch (const OutsideError& e) {
        EXPECT_EQ(e.status(), 500);
        EXPECT_TRUE(e.transient());
        EXPECT_NE(std::string(e.what()).find("status 500"), std::string::npos) << e.what();
    }
    fake.edition("2", {200, "nope", "text/plain"});
    try {
        // The trailing slash on the host is handled, as the plain-text answer is reached; a body
        // that does not parse is not transient.
        client.getJson(fake.url() + "/", "/isbn/2.json");
        FAIL() << "no error";
    } catch (const OutsideError& e) {
        EXPECT_FALSE(e.transient());
        EXPECT_NE(std::string(e.what()).find("not JSON"), std::string::npos) << e.what();
    }
    // The body is 4098 bytes, above the 1024-byte cap set next, so it throws although it is valid
    // JSON.
    fake.edition("3", {200, std::string(4096, ' ') + "{}"});
    client.setLimits({std::chrono::milliseconds(2000), std::chrono::milliseconds(5000), 1024});
    EXPECT_THROW(client.getJson(fake.url(), "/isbn/3.json"), OutsideError);
    // Query values are encoded.
    fake.search("a b&c", {200, R"({"ok": true})"});
    // The space and & stay inside q; the local server decodes them and, with no isbn: prefix,
    // looks up the whole text.
    EXPECT_EQ(client.getJson(fake.url(), "/search.json", {{"q", "a b&c"}}), (Json{{"ok", true}}));
}

// ---- reading Open Library's classifications -------------------------------------------------

TEST(OpenLibraryFields, NormalizeLcc) {
    // The padded form loses its hyphen and leading zeros, a zero-only decimal is dropped and the
    // cutter follows " ."; "QA76.50" trims to QA76.5 and "Q-0000" to Q0; lower case, four class
    // letters, no number or a year where a cutter belongs give nothing.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"QA-0076.00000000.B743 2008", "QA76 .B743 2008"},
        {"PZ7.R4829", "PZ7 .R4829"},
        {"DS668", "DS668"},
        {"  QA76.50  ", "QA76.5"},
        {"PL-6058.90000000.R5 N6 2006", "PL6058.9 .R5 N6 2006"},
        {"Q-0000", "Q0"},
        {"KPM 12 B4", "KPM12 .B4"},
        {"qa76", std::nullopt},
        {"ABCD12", std::nullopt},
        {"QA", std::nullopt},
        {"QA76.5 2008", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(normalizeLcc(input), expected) << input;
}

TEST(OpenLibraryFields, HostileLongTextsAreReadSafely) {
    // An outside answer may carry megabytes in one field; reading it must neither crash nor hang.
    const std::string huge = "QA" + std::string(8 * 1024 * 1024, '7') + " .B743";
    // An 8 MiB class number is refused, and callNumberFrom moves on to the next entry.
    EXPECT_EQ(normalizeLcc(huge), std::nullopt);
    EXPECT_EQ(callNumberFrom(Json::array({huge, "PZ7.R4829"}), nullptr), "PZ7 .R4829");
    Json result =
        isbnResult("9780132350884", Json{{"title", "T"}, {"publish_date", std::string(8 << 20, '1') + " 2008"}},
                   nullptr, "http://covers");
    // With 8 MiB of text before the year no year is read, while 8 MiB of trailing spaces still
    // leaves 2008.
    EXPECT_EQ(result["year"], nullptr);
    result =
        isbnResult("9780132350884", Json{{"title", "T"}, {"publish_date", "June 2008" + std::string(8 << 20, ' ')}},
                   nullptr, "http://covers");
    EXPECT_EQ(result["year"], 2008);
}

TEST(OpenLibraryFields, CallNumberFrom) {
    struct Case {
        Json lcc, ddc, expected;
    };
    // An LCC with a cutter beats one without, any usable LCC beats Dewey, and Dewey entries "abc"
    // and "95" are passed over while "959.9 dup" is kept whole; an lcc that is not an array gives
    // nothing.
    const Case cases[] = {
        {{"PZ7", "PZ7.R4829"}, nullptr, "PZ7 .R4829"},  // one with a cutter wins
        {{"junk", "DS668"}, {"959.9"}, "DS668"},
        {{"junk"}, {"abc", "95", "959.9 dup"}, "959.9 dup"},
        {Json::array(), {"95"}, nullptr},
        {"QA76", nullptr, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(callNumberFrom(c.lcc, c.ddc), c.expected) << c.lcc << c.ddc;
}

TEST(OpenLibraryFields, ShelfLocationFor) {
    struct Case {
        Json doc;
        Json expected;
    };
    // PL6058.9, PR9550.9 after QA76, DS689, KPM100 and a Tagalog subject give Filipiniana, but
    // DS690 gives History (D); a usable LCC outranks subjects, except that a Fiction subject turns
    // a P class into Fiction; PZ7 is Children's and PZ3 Fiction.
    const Case cases[] = {
        {{{"lcc", {"PL-6058.90000000.R5"}}}, "Filipiniana Section"},
        {{{"lcc", {"QA-0076", "PR-9550.90000000.J6"}}}, "Filipiniana Section"},
        {{{"lcc", {"DS-0689.00000000"}}}, "Filipiniana Section"},
        {{{"lcc", {"DS-0690"}}}, "History (D)"},
        {{{"lcc", {"KPM-0100"}}}, "Filipiniana Section"},
        {{{"subject", {"Tagalog language"}}}, "Filipiniana Section"},
        {{{"lcc", {"QA-0076"}}, {"subject", {"Philippine software"}}}, "Science (Q)"},
        {{{"lcc", {"PZ-0007.00000000.W5823"}}}, "Children's Section"},
        {{{"lcc", {"PZ-0003.00000000.T9"}}}, "Fiction"},
        {{{"subject", {"Juvenile literature"}}}, "Children's Section"},
        {{{"subject", {"Fiction"}}}, "Fiction"},
        {{{"subject", {"Nonfiction"}}}, nullptr},
        {{{"subject", {"Nonfiction", "Historical FICTION"}}}, "Fiction"},
        {{{"subject", {"Graphic novels"}}}, "Fiction"},
        {{{"subject", {"a", "b", "c", "d", "e", "f", "Fiction"}}}, nullptr},  // only the first six count
        {{{"lcc", {"PS-3562.00000000.E353"}}, {"subject", {"Fiction"}}}, "Fiction"},
        {{{"lcc", {"QB-0981"}}, {"subject", {"Fiction"}}}, "Science (Q)"},
        {{{"lcc", {"PS-3562"}}}, "Language & Literature (P)"},
        {{{"lcc", {"IX-0001"}}, {"ddc", {"523.1"}}}, "Science (500s)"},
        {{{"ddc", {"abc", "823.914"}}}, "Literature (800s)"},
        {nullptr, nullptr},
    };
    // Subjects match regardless of case, "Nonfiction" does not count as Fiction, and only the
    // first six are read; with no usable LCC the first usable Dewey entry picks a hundreds shelf,
    // and a null document gives null.
    for (const Case& c : cases) EXPECT_EQ(shelfLocationFor(c.doc), c.expected) << c.doc;
}

TEST(OpenLibraryFields, CleanIsbnAndCoverUrl) {
    EXPECT_EQ(cleanIsbn("978-0-321-54428-5"), "9780321544285");
    // The prefix letters and space are dropped and a lower-case x is kept.
    EXPECT_EQ(cleanIsbn("ISBN 0-8044-2957-x"), "080442957x");
    EXPECT_EQ(cleanIsbn("12345"), std::nullopt);
    // A trailing slash on the host is not doubled.
    EXPECT_EQ(coverUrl(8231856, "https://covers.example/"), "https://covers.example/b/id/8231856-M.jpg");
    // A zero id and an id given as text both give null.
    EXPECT_EQ(coverUrl(0, kCovers), nullptr);
    EXPECT_EQ(coverUrl("123", kCovers), nullptr);
}

}  // namespace
}  // namespace tomewright::testing
