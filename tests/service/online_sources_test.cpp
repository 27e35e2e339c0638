// Online sources against local stand-ins for Open Library, the Internet Archive and Google Books:
// the search with its cleaned query, imports with page counts and the page-image probe, the
// look-up cache with joined pending look-ups, holdings, and Google Books on a library server.
#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <fstream>
#include <sstream>
#include <thread>

#include "service/online/open_library.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Error and refusal texts are compared word for word, so these constants must match the service
// exactly.
const char* const kDown = "Open Library is not responding. Check the internet connection.";
const char* const kNoFreeCopy = "This title has no free copy that can be read in the app.";
// These are the fields expected on the readable-titles search. The editions subfields bring each
// work's edition key, archive items, access and cover.
const char* const kWorkFieldsText =
    "key,title,author_name,first_publish_year,isbn,subject,cover_i,publisher,language,lcc,ddc,editions,editions.key,"
    "editions.ia,editions.ebook_access,editions.cover_i";

// Reads a file from the test data directory in binary mode, so image bytes pass through unchanged.
std::string testFile(const std::string& name) {
    std::ifstream in(std::string(TOMEWRIGHT_TEST_DATA) + "/" + name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Open Library, the Internet Archive and Google Books on one local port; answers come from tables
// the test fills in (404 otherwise), and every request is recorded.
class FakeSources {
public:
    // The reply defaults to 200 with a JSON type. Image replies set the status, the bytes and
    // "image/jpeg" themselves.
    struct Reply {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };

    // Each route turns a request into a table key made of the route kind and either the q
    // parameter or the path segment. For example, /search.json?q=(dracula) ebook_access:public
    // becomes "search (dracula) ebook_access:public".
    FakeSources() {
        server.Get("/search.json", [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, "search " + req.get_param_value("q"));
        });
        server.Get(R"(/metadata/([^/]+)/metadata/imagecount)",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(req, res, "count " + std::string(req.matches[1]));
                   });
        server.Get(R"(/download/([^/]+)/page/n1_w200\.jpg)",
                   [this](const httplib::Request& req, httplib::Response& res) {
                       answer(req, res, "image " + std::string(req.matches[1]));
                   });
        server.Get("/books/v1/volumes", [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, "volumes " + req.get_param_value("q"));
        });
        server.Get(R"(/books/v1/volumes/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
            answer(req, res, "volume " + std::string(req.matches[1]));
        });
        // Binding to any free loopback port lets separate tests run without port clashes.
        port = server.bind_to_any_port("127.0.0.1");
        // The server listens on its own thread while the test thread keeps going.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The stall is released first, because handlers blocked on the condition variable would
    // otherwise keep stop and join from returning.
    ~FakeSources() {
        stall(false);
        server.stop();
        thread.join();
    }

    // The one base URL serves as the Open Library, archive and Google Books host.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    // Handlers read the table on server threads, so every change is made under the mutex.
    void set(const std::string& key, Reply reply) {
        std::lock_guard lock(mutex);
        table[key] = std::move(reply);
    }
    void json(const std::string& key, const Json& body) { set(key, {200, body.dump()}); }
    // While stalled, every request is logged and then held before it gets its reply. Turning the
    // stall off wakes all held requests.
    void stall(bool on) {
        std::lock_guard lock(mutex);
        stalled = on;
        wake.notify_all();
    }
    // Gives the number of requests held right now. The concurrency test uses it to see how many
    // look-ups are in flight.
    size_t waiting() {
        std::lock_guard lock(mutex);
        return held;
    }
    // Returns a copy of the request keys in arrival order, so callers can read it while requests
    // are still being served.
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex);
        return log;
    }
    // Only the request log is cleared. Replies set earlier stay in the table.
    void forget() {
        std::lock_guard lock(mutex);
        log.clear();
    }
    // Gives the full query parameters of each request, in the same order as requests().
    std::vector<httplib::Params> params() {
        std::lock_guard lock(mutex);
        return sent;
    }

private:
    // The request is logged before it waits, so a stalled request already shows in requests() and
    // waiting().
    void answer(const httplib::Request& req, httplib::Response& res, const std::string& key) {
        std::unique_lock lock(mutex);
        log.push_back(key);
        sent.push_back(req.params);
        ++held;
        // The predicate form re-checks the stalled flag after every wake-up, including spurious
        // ones.
        wake.wait(lock, [this] { return !stalled; });
        --held;
        auto it = table.find(key);
        // A key with no reply gets a 404 with a small JSON body, which is how tests leave a source
        // unanswered.
        if (it == table.end()) {
            res.status = 404;
            res.set_content(R"({"error": "notfound"})", "application/json");
            return;
        }
        res.status = it->second.status;
        res.set_content(it->second.body, it->second.type);
    }

    httplib::Server server;
    // The mutex guards the table, the request log, the sent parameters, the held count and the
    // stalled flag.
    std::mutex mutex;
    std::condition_variable wake;
    bool stalled = false;
    size_t held = 0;
    std::map<std::string, Reply> table;
    std::vector<std::string> log;
    std::vector<httplib::Params> sent;
    std::thread thread;
    int port = 0;
};

// A search document as Open Library's /search.json writes it with the work fields.
Json workDoc(const std::string& work, const std::string& title, const std::string& ia,
             const std::string& access = "public") {
    // Four authors show the cut to three. Two ISBNs show the choice of the 13-digit one. The
    // padded LCC shows the call-number formatting. The edition has its own cover and item list,
    // and the first item id is the one used.
    return Json{{"key", "/works/" + work},
                {"title", title},
                {"author_name", {"José Rizal", "Charles Derbyshire", "Third Hand", "Fourth Hand"}},
                {"first_publish_year", 1912},
                {"isbn", {"9789715691234", "0000000001"}},
                {"subject", {"Philippines -- History -- 1812-1898 -- Fiction", "Juvenile fiction"}},
                {"cover_i", 5738053},
                {"publisher", {"Macmillan", "Other"}},
                {"language", {"eng"}},
                {"lcc", {"PQ-8897.00000000.R5 S613 1912"}},
                {"ddc", {"899.2113"}},
                {"editions",
                 {{"numFound", 2},
                  {"start", 0},
                  {"numFoundExact", true},
                  {"docs", Json::array({Json{{"key", "/books/OL7064405M"},
                                             {"ia", {ia, "second_copy"}},
                                             {"ebook_access", access},
                                             {"cover_i", 6411960}}})}}}};
}

// numFound is the number of documents given, and the rest matches the shape Open Library's search
// answer has.
Json searchAnswer(const Json& docs) {
    return Json{{"numFound", docs.size()}, {"start", 0}, {"numFoundExact", true}, {"docs", docs}, {"q", ""}};
}
// A braced list of documents is always the list (a one-element Json list would be its element).
Json searchAnswer(std::initializer_list<Json> docs) { return searchAnswer(Json(std::vector<Json>(docs))); }

// Every host is pointed at one FakeSources server, so each request the service makes can be
// answered and counted.
class OnlineSourcesTest : public ServiceTest {
protected:
    // The service is rebuilt against the fake hosts before anyone signs in, so the tokens belong
    // to the service the tests use.
    void SetUp() override {
        useHosts(false);
        patron = signIn(number(3));
        librarian = signIn(kLibrarian);
    }
    // Reopens the service on the same data directory and clock, which keeps the data and time
    // while changing the hosts and the Google Books switch. The cover and viewer hosts appear only
    // inside URLs in the answers.
    void useHosts(bool google) {
        service.reset();
        ServiceOptions options;
        options.dataDir = dir.path();
        options.clock = clock;
        options.hosts.openLibrary = fake.url();
        options.hosts.covers = "http://covers.example";
        options.hosts.archive = fake.url();
        options.hosts.googleBooks = fake.url();
        options.hosts.googleBooksViewer = "http://viewer.example";
        options.googleBooks = google;
        service = LibraryService::open(options);
        service->library().outside().setLimits(
            {std::chrono::milliseconds(2000), std::chrono::milliseconds(3000), 1 << 20});
    }
    // Extra pairs such as source or by go after q.
    Answer search(const std::string& q, const Query& more = {}) {
        Query query = {{"q", q}};
        query.insert(query.end(), more.begin(), more.end());
        return call("GET", "/ebooks/online", {}, patron, query);
    }
    // The source defaults to Open Library, and the work id goes as external_id.
    Answer open(const std::string& work, const std::string& source = "openlibrary") {
        return call("POST", "/ebooks/online/open", {{"source", source}, {"external_id", work}}, patron);
    }
    // A work that imports: found, public, with an item of 212 page images.
    void importable(const std::string& work, const std::string& ia, const std::string& title = "Imported") {
        // The import looks the work up by key, restricted to public access, and then asks for the
        // item's image count, here 212.
        fake.json("search key:/works/" + work + " ebook_access:public", searchAnswer({workDoc(work, title, ia)}));
        fake.json("count " + ia, {{"result", 212}});
    }
    // Counts ebook rows for an external id, to show that an import wrote nothing or wrote exactly
    // one row.
    int64_t rows(const std::string& work) {
        return service->db().value("SELECT COUNT(*) FROM ebooks WHERE external_id = ?", {work}).get<int64_t>();
    }

    FakeSources fake;
    std::string patron, librarian;
};

// Anything other than letters, digits, full stops, hyphens and apostrophes becomes a space. Runs
// of spaces collapse and the ends are trimmed. Letters of any script stay, while emoji, ampersands
// and curly quotes go, and "?!" cleans to nothing.
TEST(OnlineQueries, CleaningKeepsLettersDigitsAndAFewMarks) {
    struct Case {
        const char* typed;
        const char* cleaned;
    };
    const Case cases[] = {
        {"  Noli  Me—Tangere! ", "Noli Me Tangere"},
        {"title:(x) OR \"y\"", "title x OR y"},
        {"José Rizal's “Noli”", "José Rizal's Noli"},
        {"a.b-c d'e", "a.b-c d'e"},
        {"日本語 テスト", "日本語 テスト"},
        {"Ελληνικά; русский", "Ελληνικά русский"},
        {"books 📚 & more", "books more"},
        {"?!", ""},
        {"tab\there\nnewline", "tab here newline"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanQuery(c.typed), c.cleaned) << c.typed;
    // The field "title" maps to title:( ), "author" maps to author_name:( ), and any other field
    // leaves the query bare in parentheses. The suffix is appended exactly as given.
    EXPECT_EQ(onlineQuery("gardening", "title", " ebook_access:public"), "title:(gardening) ebook_access:public");
    EXPECT_EQ(onlineQuery("rizal", "author", " -ebook_access:public"), "author_name:(rizal) -ebook_access:public");
    EXPECT_EQ(onlineQuery("rizal", "call", ""), "(rizal)");
    // A space in the item id is percent-encoded, and the base's trailing slash is not doubled.
    EXPECT_EQ(pageImageUrl("https://archive.org/", "a b", 0, 800),
              "https://archive.org/download/a%20b/page/n0_w800.jpg");
}

// Rules are checked in order: Filipiniana, then Children's, then Fiction, then General.
// "Nonfiction novel" still counts as fiction, but "Nonfiction" alone does not. Null subjects and
// languages give General.
TEST(OnlineQueries, MaterialTypeFromSubjectsAndLanguages) {
    struct Case {
        Json subjects;
        Json languages;
        const char* type;
    };
    const Case cases[] = {
        {{"Juvenile fiction", "Filipino stories"}, {"eng"}, "Filipiniana"},  // the first rule wins
        {Json::array(), {"tl"}, "Filipiniana"},
        {{"Manila (Philippines)"}, nullptr, "Filipiniana"},
        {{"Picture books"}, {"eng"}, "Children's"},
        {{"Novels"}, nullptr, "Fiction"},
        {{"Nonfiction novel"}, nullptr, "Fiction"},
        {{"Nonfiction"}, nullptr, "General"},
        {{"Short stories"}, nullptr, "Fiction"},
        {{"History"}, {"eng"}, "General"},
        {nullptr, nullptr, "General"},
    };
    for (const auto& c : cases) EXPECT_EQ(guessMaterialType(c.subjects, c.languages), c.type) << c.subjects.dump();
}

// Every query is refused for length or answered empty, and none of them reaches the fake.
TEST_F(OnlineSourcesTest, ShortOrEmptyQueriesAskNobody) {
    for (const char* q : {"", " ", "a", " b "}) {
        SCOPED_TRACE(q);
        // " b " is refused, so the length check counts after trimming. "?!" passes because
        // cleaning happens after the check.
        expectRefusal(search(q), 422, "The q field must be at least 2 characters.", "q");
    }
    // "?!" passes the check but cleans to nothing, so the service answers with empty lists without
    // asking anyone.
    const Answer marks = search("?!");
    ASSERT_EQ(marks.status, 200) << marks.body.dump();
    EXPECT_EQ(
        marks.body,
        (Json{
            {"data", Json::array()}, {"others", Json::array()}, {"errors", Json::array()}, {"google_enabled", false}}));
    // Google Books is a server's source; here it answers empty.
    EXPECT_EQ(
        search("rizal", {{"source", "google"}}).body,
        (Json{
            {"data", Json::array()}, {"others", Json::array()}, {"errors", Json::array()}, {"google_enabled", false}}));
    // Not a single request reached the fake.
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(call("GET", "/config", {}, patron).body["sources"], (Json{{"openlibrary", true}, {"google", false}}));
}

// Of the six readable documents only the first two come back. The audio and plain-text items, the
// borrowable edition and the work without editions are left out.
TEST_F(OnlineSourcesTest, ReadableTitlesAndOtherMatches) {
    Json readable = Json::array({
        workDoc("OL1622789W", "The Social Cancer", "socialcancer00rizaiala"),  // in the demo holdings (id 4)
        workDoc("OL777W", "Florante at Laura", "florante00bala"),
        workDoc("OL778W", "Audio edition", "noli_1203_librivox"),  // an audio recording
        workDoc("OL779W", "Plain text", "noli12345GUT"),           // a plain-text copy
        workDoc("OL780W", "Lent only", "lent00", "borrowable"),
        Json{{"key", "/works/OL781W"}, {"title", "No editions"}},
    });
    // Removing both covers makes cover_url null. A lone Poetry subject makes the guessed type
    // General.
    readable[1].erase("cover_i");
    readable[1]["editions"]["docs"][0].erase("cover_i");
    readable[1]["subject"] = Json::array({"Poetry"});
    // The key shows that "  rizal: noli! " is sent as "(rizal noli)".
    fake.json("search (rizal noli) ebook_access:public", searchAnswer(readable));
    // In the other matches, authors are cut to two and the 13-digit ISBN wins. Borrowable access
    // is shown as "borrow".
    Json lent = {{"key", "/works/OL900W"},
                 {"title", "Noli Me Tangere"},
                 {"author_name", {"José Rizal", "Ma Soledad", "X"}},
                 {"isbn", {"0143039695", "9780143039693"}},
                 {"ebook_access", "borrowable"},
                 {"cover_i", 42},
                 {"lcc", {"PL-6058.90000000.R5 N613 2006"}}};
    // A work with no ebook access and no title is listed as a bare record.
    Json record = {{"key", "/works/OL901W"}, {"ebook_access", "no_ebook"}};
    fake.json("search (rizal noli) -ebook_access:public", searchAnswer({lent, record}));

    const Answer found = search("  rizal: noli! ");
    ASSERT_EQ(found.status, 200) << found.body.dump();
    const Json& data = found.body["data"];
    ASSERT_EQ(data.size(), 2u) << data.dump();
    std::vector<std::string> keys;
    // The order of a result's fields is fixed, and this checks it.
    for (const auto& [key, value] : data[0].items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"source", "external_id", "title", "author", "subject", "year", "isbn",
                                              "publisher", "language", "cover_url", "ia_identifier", "call_number",
                                              "material_type", "ebook_id", "is_holding"}));
    EXPECT_EQ(data[0]["external_id"], "OL1622789W");
    // Only the first three of the four authors are kept.
    EXPECT_EQ(data[0]["author"], "José Rizal, Charles Derbyshire, Third Hand");
    EXPECT_EQ(data[0]["cover_url"], "http://covers.example/b/id/6411960-M.jpg");  // the edition's cover
    EXPECT_EQ(data[0]["ia_identifier"], "socialcancer00rizaiala");
    // The padded LCC form PQ-8897.00000000.R5 is rewritten as PQ8897 .R5, and the rest follows
    // after a space.
    EXPECT_EQ(data[0]["call_number"], "PQ8897 .R5 S613 1912");
    // This work matches demo holding 4 by its work id, so the result links to it and is marked as
    // a holding.
    EXPECT_EQ(data[0]["ebook_id"], 4);
    EXPECT_EQ(data[0]["is_holding"], true);
    EXPECT_EQ(data[0]["material_type"], "Filipiniana");
    EXPECT_EQ(data[1]["ebook_id"], nullptr);
    EXPECT_EQ(data[1]["is_holding"], false);
    EXPECT_EQ(data[1]["material_type"], "General");  // suggested from its subjects
    EXPECT_EQ(data[1]["cover_url"], nullptr);

    // Titles with no readable copy come back separately, each tagged with how it can be reached.
    const Json& others = found.body["others"];
    ASSERT_EQ(others.size(), 2u);
    EXPECT_EQ(others[0], (Json{{"source", "openlibrary"},
                               {"external_id", "OL900W"},
                               {"title", "Noli Me Tangere"},
                               {"author", "José Rizal, Ma Soledad"},
                               {"year", nullptr},
                               {"isbn", "9780143039693"},
                               {"publisher", nullptr},
                               {"cover_url", "http://covers.example/b/id/42-M.jpg"},
                               {"access", "borrow"},
                               {"subject", nullptr},
                               {"call_number", "PL6058.9 .R5 N613 2006"}}));
    // A missing title becomes "Untitled", and "no_ebook" access becomes "record".
    EXPECT_EQ(others[1]["title"], "Untitled");
    EXPECT_EQ(others[1]["access"], "record");
    EXPECT_EQ(found.body["errors"], Json::array());

    // What was asked: the cleaned query, the field lists and the limits.
    const auto sent = fake.params();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].find("fields")->second, kWorkFieldsText);
    EXPECT_EQ(sent[0].find("limit")->second, "24");
    EXPECT_EQ(sent[1].find("fields")->second, std::string("key,title,author_name,first_publish_year,isbn,subject,"
                                                          "cover_i,publisher,language,lcc,ddc,ebook_access"));
    EXPECT_EQ(sent[1].find("limit")->second, "12");

    // The same search again is answered from the cache.
    EXPECT_EQ(search("rizal noli").body["data"].size(), 2u);
    EXPECT_EQ(fake.requests().size(), 2u);
    // Narrowed to one field.
    search("rizal", {{"by", "author"}});
    // by=author narrows to author_name and is a new query, so a third request is made.
    EXPECT_EQ(fake.requests()[2], "search author_name:(rizal) ebook_access:public");
}

// A failed readable search reports the outage, and the failure is not cached.
TEST_F(OnlineSourcesTest, AnUnansweredSearchSaysSoAndIsAskedAgain) {
    fake.set("search (dracula) ebook_access:public", {500, "{}"});
    const Answer failed = search("dracula");
    ASSERT_EQ(failed.status, 200);
    EXPECT_EQ(failed.body["data"], Json::array());
    // A 404 on the other-matches search leaves that list empty without adding an error.
    EXPECT_EQ(failed.body["others"], Json::array());  // the other results failed silently (404 here)
    EXPECT_EQ(failed.body["errors"], Json::array({kDown}));

    fake.json("search (dracula) ebook_access:public", searchAnswer({workDoc("OL85892W", "Dracula", "dracula00stok")}));
    // The same query is asked again because the failure was not cached.
    const Answer again = search("dracula");
    EXPECT_EQ(again.body["errors"], Json::array());
    // Dracula matches demo holding 5.
    EXPECT_EQ(again.body["data"][0]["ebook_id"], 5);
}

// An import asks for two things, the work and its image count, and stores the title as an ebook
// row.
TEST_F(OnlineSourcesTest, ImportKeepsTheTitleWithItsPageCount) {
    importable("OL9001W", "florante00bala", "Florante at Laura");
    const Answer opened = open("OL9001W");
    ASSERT_EQ(opened.status, 200) << opened.body.dump();
    const Json& d = opened.body["data"];
    EXPECT_EQ(d["source"], "openlibrary");
    EXPECT_EQ(d["title"], "Florante at Laura");
    EXPECT_EQ(d["is_holding"], false);
    EXPECT_EQ(d["material_type"], "Filipiniana");
    // Archive titles are read page by page, using the item id and the counted pages.
    EXPECT_EQ(d["read"], (Json{{"mode", "pages"}, {"ia", "florante00bala"}, {"page_count", 212}}));
    EXPECT_EQ(d["description"], nullptr);
    // reads_count appears only for holdings (see AddingToTheHoldings).
    EXPECT_FALSE(d.contains("reads_count"));
    EXPECT_EQ(fake.requests(),
              (std::vector<std::string>{"search key:/works/OL9001W ebook_access:public", "count florante00bala"}));

    // Opening it again asks nobody.
    fake.forget();
    EXPECT_EQ(open("OL9001W").body["data"]["id"], d["id"]);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(rows("OL9001W"), 1);
}

// With no count reply (a 404 here), the service fetches the first page image. A real image is
// accepted and the page count stays null.
TEST_F(OnlineSourcesTest, WithoutACountTheFirstPageImageDecides) {
    fake.json("search key:/works/OL9002W ebook_access:public", searchAnswer({workDoc("OL9002W", "Images", "img00")}));
    fake.set("image img00", {200, testFile("page-n1-w200.jpg"), "image/jpeg"});
    const Answer opened = open("OL9002W");
    ASSERT_EQ(opened.status, 200) << opened.body.dump();
    EXPECT_EQ(opened.body["data"]["read"]["page_count"], nullptr);

    // A one-pixel placeholder is no page.
    fake.json("search key:/works/OL9003W ebook_access:public", searchAnswer({workDoc("OL9003W", "Pixel", "pix00")}));
    // A count of 0 is treated like no count, so the image is fetched.
    fake.json("count pix00", {{"result", 0}});
    fake.set("image pix00", {200, testFile("pixel.jpg"), "image/jpeg"});
    // The one-pixel image is rejected, the import is refused and nothing is written.
    expectRefusal(open("OL9003W"), 422, kNoFreeCopy, "external_id");
    EXPECT_EQ(rows("OL9003W"), 0);
}

TEST_F(OnlineSourcesTest, ImportRefusals) {
    struct Case {
        std::string source, id;
        const char* message;
    };
    fake.json("search key:/works/OL9004W ebook_access:public",
              searchAnswer({workDoc("OL9004W", "Borrow only", "lent00", "borrowable")}));
    fake.json("search key:/works/OL9005W ebook_access:public", searchAnswer(Json::array()));
    // Ids not in the OLnnnW form are refused without any request. An empty source is handled like
    // Google Books, which this service does not have turned on.
    const Case cases[] = {
        {"openlibrary", "12345", kNoFreeCopy},  // no OL…W form: nobody is asked
        {"openlibrary", "", kNoFreeCopy},
        {"google", "zyTCAlFPjgYC", "Google Books needs the library server. Search Open Library instead."},
        {"", "OL1W", "Google Books needs the library server. Search Open Library instead."},
        {"openlibrary", "OL9004W", kNoFreeCopy},  // no public edition
        {"openlibrary", "OL9005W", kNoFreeCopy},  // not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + c.id);
        expectRefusal(open(c.id, c.source), 422, c.message, "external_id");
    }
    // Only OL9004W and OL9005W were looked up.
    EXPECT_EQ(fake.requests().size(), 2u);
    expectRefusal(call("POST", "/ebooks/online/open", {{"external_id", "OL9004W"}}, ""), 401, "Unauthenticated.");
}

// A 503 gives the outage text as a field error, and no row is written.
TEST_F(OnlineSourcesTest, AnUnansweredImportWritesNothingAndIsAskedAgain) {
    fake.set("search key:/works/OL9006W ebook_access:public", {503, "{}"});
    expectRefusal(open("OL9006W"), 422, kDown, "external_id");
    EXPECT_EQ(rows("OL9006W"), 0);
    // Once replies are set, the same import is asked again and succeeds.
    importable("OL9006W", "back00");
    EXPECT_EQ(open("OL9006W").status, 200);
    EXPECT_EQ(rows("OL9006W"), 1);
}

// The stored row lacks a page count, so opening the work looks it up again. The title and reading
// data are refreshed, but the library's type, holding flag, lending flag and call number stay.
TEST_F(OnlineSourcesTest, AnImportedTitleWithoutACountIsRefreshedKeepingTheLibrarysChoices) {
    // Frankenstein (id 1) is a holding of the demo library without a page count.
    service->db().run("UPDATE ebooks SET call_number = 'PR5397 .F7', is_lendable = 1 WHERE id = 1");
    // The work id belongs to holding 1, so the refresh updates that row.
    importable("OL450063W", "frankenstein00new", "Frankenstein (refreshed)");
    const Answer opened = open("OL450063W");
    ASSERT_EQ(opened.status, 200) << opened.body.dump();
    const Json& d = opened.body["data"];
    EXPECT_EQ(d["id"], 1);
    EXPECT_EQ(d["title"], "Frankenstein (refreshed)");
    EXPECT_EQ(d["read"]["page_count"], 212);
    EXPECT_EQ(d["read"]["ia"], "frankenstein00new");
    // The imported subjects would give Filipiniana, but the stored Fiction is kept.
    EXPECT_EQ(d["material_type"], "Fiction");  // the library's own type stays
    EXPECT_EQ(d["is_holding"], true);
    EXPECT_EQ(d["is_lendable"], true);
    EXPECT_EQ(d["call_number"], "PR5397 .F7");  // set already, so kept
}

// Two opens of the same work at once share one look-up, and both end on one row.
TEST_F(OnlineSourcesTest, TwoImportsOfOneWorkAtOnceEndWithOneRow) {
    importable("OL9007W", "together00");
    // The stall holds the first request, so both opens are in flight at the same time.
    fake.stall(true);
    Answer first, second;
    std::thread one([&] { first = open("OL9007W"); });
    std::thread two([&] { second = open("OL9007W"); });
    // Both wait on the one look-up: the first asks, the second joins it.
    for (int i = 0; i < 2000 && fake.waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Exactly one held request shows that the second open joined the first look-up instead of
    // asking again.
    EXPECT_EQ(fake.waiting(), 1u);
    // The service is not held up meanwhile.
    EXPECT_EQ(call("GET", "/ebooks/1", {}, patron).status, 200);
    fake.stall(false);
    one.join();
    two.join();
    ASSERT_EQ(first.status, 200) << first.body.dump();
    ASSERT_EQ(second.status, 200) << second.body.dump();
    // Both callers get the id of the one row.
    EXPECT_EQ(first.body["data"]["id"], second.body["data"]["id"]);
    EXPECT_EQ(rows("OL9007W"), 1);
    // Only two requests were made for the two opens together.
    EXPECT_EQ(fake.requests(),
              (std::vector<std::string>{"search key:/works/OL9007W ebook_access:public", "count together00"}));
}

// Patrons are refused, and material types are checked against a fixed list. Both refusals come
// before any look-up.
TEST_F(OnlineSourcesTest, AddingToTheHoldings) {
    importable("OL9008W", "holding00", "To hold");
    // A patron's token gets a 403.
    expectRefusal(call("POST", "/ebooks/holdings", {{"source", "openlibrary"}, {"external_id", "OL9008W"}}, patron),
                  403, "Only librarians can do this.");
    expectRefusal(call("POST", "/ebooks/holdings",
                       {{"source", "openlibrary"}, {"external_id", "OL9008W"}, {"material_type", "Comics"}}, librarian),
                  422, "The selected material type is invalid.", "material_type");
    EXPECT_TRUE(fake.requests().empty());

    // Spaces around the material type are trimmed. A call number that is only spaces counts as
    // blank.
    const Answer added = call(
        "POST", "/ebooks/holdings",
        {{"source", "openlibrary"}, {"external_id", "OL9008W"}, {"material_type", " General "}, {"call_number", "  "}},
        librarian);
    ASSERT_EQ(added.status, 201) << added.body.dump();
    const Json& d = added.body["data"];
    EXPECT_EQ(d["is_holding"], true);
    EXPECT_EQ(d["material_type"], "General");
    // A blank call number keeps the one derived at import.
    EXPECT_EQ(d["call_number"], "PQ8897 .R5 S613 1912");  // blank keeps the imported one
    EXPECT_EQ(d["reads_count"], 0);
    // added_by records the first adder, here the librarian's id, 2.
    EXPECT_EQ(service->db().value("SELECT added_by FROM ebooks WHERE id = ?", {d["id"]}), 2);

    // Adding the same work again updates the type and the trimmed call number.
    const Answer renumbered = call("POST", "/ebooks/holdings",
                                   {{"source", "openlibrary"},
                                    {"external_id", "OL9008W"},
                                    {"material_type", "Fiction"},
                                    {"call_number", " FIC HOL "}},
                                   signIn(kAdmin));
    EXPECT_EQ(renumbered.body["data"]["call_number"], "FIC HOL");
    // A later add, here by the admin, does not change added_by.
    EXPECT_EQ(service->db().value("SELECT added_by FROM ebooks WHERE id = ?", {d["id"]}), 2);  // the first adder stays
    // The added holding now turns up in the library's own listing search.
    EXPECT_EQ(call("GET", "/ebooks", {}, patron, {{"q", "To hold"}}).body["meta"]["total"], 1);
}

// Google Books answers only when the service is opened with it turned on.
TEST_F(OnlineSourcesTest, GoogleBooksOnALibraryServer) {
    // Reopening issues new tokens, so both users sign in again.
    useHosts(true);
    patron = signIn(number(3));
    librarian = signIn(kLibrarian);
    EXPECT_EQ(call("GET", "/config", {}, patron).body["sources"], (Json{{"openlibrary", true}, {"google", true}}));

    // Four authors, both ISBN types, the language tl and an http thumbnail are here so that
    // cutting, choosing and rewriting can each be seen.
    auto volume = [](const std::string& id, const std::string& title, const char* view, bool embeddable) {
        return Json{{"kind", "books#volume"},
                    {"id", id},
                    {"volumeInfo",
                     {{"title", title},
                      {"authors", {"Jose Rizal", "Second", "Third", "Fourth"}},
                      {"publisher", "Project Gutenberg"},
                      {"publishedDate", "1887-03-29"},
                      {"industryIdentifiers",
                       {{{"type", "ISBN_10"}, {"identifier", "0143039695"}},
                        {{"type", "ISBN_13"}, {"identifier", "9780143039693"}}}},
                      {"categories", {"Fiction"}},
                      {"language", "tl"},
                      {"imageLinks", {{"thumbnail", "http://books.google.com/books/content?id=" + id + "&img=1"}}}}},
                    {"accessInfo", {{"viewability", view}, {"embeddable", embeddable}, {"publicDomain", true}}}};
    };
    // ALL_PAGES with embeddable is readable in full, PARTIAL is a preview, and NO_PAGES is
    // neither.
    const Json full = volume("fullVol_1", "Noli Me Tangere", "ALL_PAGES", true);
    const Json part = volume("partVol-2", "Noli (annotated)", "PARTIAL", true);
    // NO_PAGES with embeddable false is left out of both lists.
    const Json none = volume("noneVol3", "Noli (no pages)", "NO_PAGES", false);
    fake.json("volumes noli", {{"kind", "books#volumes"}, {"totalItems", 3}, {"items", {full, part, none}}});
    fake.json("volume fullVol_1", full);
    fake.json("volume partVol-2", part);
    fake.json("volume noneVol3", none);

    // With source=google only Google Books is asked.
    const Answer found = search("noli", {{"source", "google"}});
    ASSERT_EQ(found.status, 200) << found.body.dump();
    EXPECT_EQ(found.body["google_enabled"], true);
    // Only the full-view volume counts as readable.
    ASSERT_EQ(found.body["data"].size(), 1u);
    const Json& g = found.body["data"][0];
    EXPECT_EQ(g["source"], "google");
    EXPECT_EQ(g["external_id"], "fullVol_1");
    // Authors are cut to three, the year comes from publishedDate, and the 13-digit ISBN is
    // chosen.
    EXPECT_EQ(g["author"], "Jose Rizal, Second, Third");
    EXPECT_EQ(g["year"], 1887);
    EXPECT_EQ(g["isbn"], "9780143039693");
    // The thumbnail's http is rewritten to https.
    EXPECT_EQ(g["cover_url"], "https://books.google.com/books/content?id=fullVol_1&img=1");
    EXPECT_EQ(g["material_type"], "Filipiniana");  // language tl
    EXPECT_EQ(g["ebook_id"], nullptr);
    // The partial volume appears among the other matches with access "preview".
    ASSERT_EQ(found.body["others"].size(), 1u);
    EXPECT_EQ(found.body["others"][0]["access"], "preview");
    EXPECT_EQ(found.body["others"][0]["external_id"], "partVol-2");
    // Every logged request is a Google Books volume search, so Open Library was not asked.
    for (const std::string& r : fake.requests()) EXPECT_EQ(r.rfind("volumes ", 0), 0u) << r;  // Open Library not asked

    // Full-view volumes open in an embed on the viewer host, starting at page PP1.
    const Answer opened = open("fullVol_1", "google");
    ASSERT_EQ(opened.status, 200) << opened.body.dump();
    // The embed URL is built from the viewer host and the volume id.
    EXPECT_EQ(opened.body["data"]["read"],
              (Json{{"mode", "embed"}, {"embed_url", "http://viewer.example/books?id=fullVol_1&pg=PP1&output=embed"}}));
    EXPECT_EQ(opened.body["data"]["preview_only"], false);
    EXPECT_EQ(opened.body["data"]["requires_loan"], false);

    // A preview opens but is marked preview_only.
    const Answer preview = open("partVol-2", "google");
    ASSERT_EQ(preview.status, 200) << preview.body.dump();
    EXPECT_EQ(preview.body["data"]["preview_only"], true);
    // The refusal body has only the message, with no field errors.
    const Answer refused =
        call("POST", "/ebooks/holdings",
             {{"source", "google"}, {"external_id", "partVol-2"}, {"material_type", "Fiction"}}, librarian);
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(
        refused.body,
        (Json{{"message", "Preview-only books show just some pages, so they can't be added to the eBook holdings."}}));
    // A NO_PAGES volume is refused.
    expectRefusal(open("noneVol3", "google"), 422, kNoFreeCopy, "external_id");
    // A malformed id is refused.
    expectRefusal(open("bad id!", "google"), 422, kNoFreeCopy, "external_id");

    // Both sources at once; an unanswered Google Books says so and Open Library still answers.
    fake.set("volumes dracula", {500, "{}"});
    // A search without a source asks both sources.
    fake.json("search (dracula) ebook_access:public", searchAnswer({workDoc("OL85892W", "Dracula", "dracula00stok")}));
    const Answer both = search("dracula");
    EXPECT_EQ(both.body["data"].size(), 1u);
    // A Google Books failure adds its own text, while Open Library's results still come back.
    EXPECT_EQ(both.body["errors"], Json::array({"Google Books is not responding. Check the internet connection."}));
}

}  // namespace
}  // namespace tomewright::testing
