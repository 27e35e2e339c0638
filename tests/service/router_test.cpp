// Route matching, access levels, pagination, search conditions and the upkeep throttle.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "service/core/values.h"
#include "service/router/percent_decode.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

TEST(RouteMatching, SegmentsParametersAndOneTrailingSlash) {
    struct Case {
        const char* pattern;
        const char* path;
        bool matches;
        std::vector<std::string> values;
    };
    // A single trailing slash is accepted but a double one is not. Captured values stay
    // percent-encoded ("978%2D0"). A path without its leading slash never matches.
    const Case cases[] = {
        {"/books/:id", "/books/12", true, {"12"}},
        {"/books/:id", "/books/12/", true, {"12"}},
        {"/books/:id", "/books/12//", false, {}},
        {"/books/:id", "/books/12/copies", false, {}},
        {"/books/:id", "/books", false, {}},
        {"/books/:id", "/books/", false, {}},
        {"/ebooks/online", "/ebooks/online", true, {}},
        {"/ebooks/:id/open", "/ebooks/online/open", true, {"online"}},
        {"/lookup/isbn/:isbn", "/lookup/isbn/978%2D0", true, {"978%2D0"}},
        {"/me", "/me/", true, {}},
        {"/me", "/mee", false, {}},
        {"/me", "me", false, {}},
    };
    std::vector<std::string_view> values;
    // One values vector is reused for every case, so the expectations rely on matches leaving only
    // the current path's captures in it.
    for (const auto& c : cases) {
        std::vector<std::string> segments;
        std::string pattern = c.pattern;
        // Starts at index 1 to skip the leading slash. For "/books/:id" (size 10): the first pass
        // finds '/' at 6 and pushes "books", with start=7. The next pass finds no slash, pushes
        // ":id" and sets start=11, which ends the loop.
        for (size_t start = 1; start <= pattern.size();) {
            size_t slash = pattern.find('/', start);
            if (slash == std::string::npos) slash = pattern.size();
            segments.push_back(pattern.substr(start, slash - start));
            start = slash + 1;
        }
        // The pattern and path are streamed into the failure message so a failing case can be told
        // apart from the others.
        EXPECT_EQ(Router::matches(segments, c.path, values), c.matches) << c.pattern << " " << c.path;
        // Captured values are compared only for expected matches, since a failed match gives no
        // meaningful captures.
        if (c.matches) {
            EXPECT_EQ(std::vector<std::string>(values.begin(), values.end()), c.values) << c.path;
        }
    }
}

class RouterTest : public ServiceTest {};

TEST_F(RouterTest, UnknownPathsAndMethodsAreNotFound) {
    expectRefusal(call("GET", "/nowhere"), 404, "Not found.");
    // A path that exists under another method gets the same 404 as an unknown path, not 405.
    expectRefusal(call("DELETE", "/me"), 404, "Not found.");  // known path, other method: no 405
    expectRefusal(call("GET", "/login"), 404, "Not found.");
}

// All three roles are signed in first so each case only differs by the token it sends.
TEST_F(RouterTest, AccessLevelsRefuseInOrder) {
    const std::string patron = signIn(number(3));
    const std::string librarian = signIn(kLibrarian);
    const std::string admin = signIn(kAdmin);
    struct Case {
        const char* method;
        const char* path;
        std::string token;
        int status;
    };
    // The cases show the order of checks: a missing token gives 401 before any role check, and
    // both patron and librarian get 403 where only admin passes. /config needs any signed-in user,
    // and /demo-cards needs none.
    const Case cases[] = {
        {"GET", "/me", "", 401},
        {"GET", "/admin/settings", "", 401},  // no token is 401 before any role check
        {"GET", "/admin/settings", patron, 403},
        {"GET", "/admin/settings", librarian, 403},
        {"GET", "/admin/settings", admin, 200},
        {"GET", "/config", patron, 200},
        {"GET", "/demo-cards", "", 200},
    };
    for (const auto& c : cases) {
        Answer a = call(c.method, c.path, Json::object(), c.token);
        EXPECT_EQ(a.status, c.status) << c.path << " " << a.body.dump();
        // Only 401 answers have a fixed message here. The 403 wording is checked separately below.
        if (c.status == 401) {
            EXPECT_EQ(a.body["message"], "Unauthenticated.");
        }
    }
    EXPECT_EQ(call("GET", "/admin/settings", {}, librarian).body["message"],
              "Only the library administrator can do this.");
}

// Escapes in the address are decoded when the route runs, so a bad escape gives 400 rather than a
// 404. Both a non-hex escape and a bare "%" are refused.
TEST_F(RouterTest, MalformedEscapesInTheAddressAreTheCallersError) {
    const std::string token = signIn(number(3));
    expectRefusal(call("GET", "/books/%zz", {}, token), 400, "The address is malformed.");
    expectRefusal(call("GET", "/books/%", {}, token), 400, "The address is malformed.");
}

// Routes are added parameter-first, yet the literal route still wins for its own path. find never
// runs a handler, so the routes are told apart by their parameter names instead.
TEST_F(RouterTest, LiteralSegmentsWinOverParametersWhateverTheOrder) {
    Router router;
    std::string hit;
    // Each built handler records its name in hit when run. No call below invokes one.
    auto handler = [&](const char* name) {
        return [&hit, name](Context&) -> Result {
            hit = name;
            return Json();
        };
    };
    router.add("GET", "/ebooks/:id", Access::User, handler("id"));
    router.add("GET", "/ebooks/online", Access::User, handler("online"));
    router.add("GET", "/ebooks/:id/file", Access::User, handler("file"));
    EXPECT_EQ(router.find("GET", "/ebooks/online").route->names.size(), 0u);
    EXPECT_EQ(router.find("GET", "/ebooks/7").route->names, std::vector<std::string>{"id"});
    // This three-segment path reaches the parameter route, because the literal "online" route has
    // only two segments.
    EXPECT_EQ(router.find("GET", "/ebooks/online/file").route->names, std::vector<std::string>{"id"});
    EXPECT_EQ(router.find("POST", "/ebooks/7").route, nullptr);
    // A second route with the same method and segment shape is refused even though its parameter
    // name differs.
    EXPECT_THROW(router.add("GET", "/ebooks/:other", Access::User, handler("again")), std::logic_error);
}

TEST_F(RouterTest, ReadsAnswerWhileTheWriterIsBusy) {
    const std::string token = signIn(number(3));
    // entered signals that the slow pass is inside upkeep, and release lets it finish.
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> hold{false};
    service->addUpkeepPass("slow", [&] {
        // exchange(false) returns true only once, so just the first round after hold is set
        // blocks. Later rounds return at once.
        if (!hold.exchange(false)) return;
        entered.set_value();
        released.wait();
    });
    // Advancing a minute makes the next request due for an upkeep round, per the throttle tested
    // below.
    hold = true;
    clock->advance(std::chrono::minutes(1));
    // The upkeep round runs under the write lock and waits there.
    std::thread writer([&] { call("POST", "/notifications/read-all", {}, token); });
    // The writer is now parked inside upkeep, still holding its lock.
    entered.get_future().wait();
    auto reading = std::async(std::launch::async, [&] { return call("GET", "/books", {}, token); });
    // The read counts as answered only if it completes within ten seconds while the writer is
    // blocked.
    const bool answered = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before join, so the writer finishes even when the read never answered and the test
    // cannot hang.
    release.set_value();
    writer.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(reading.get().status, 200);
}

TEST_F(RouterTest, AReadThatMustWriteRunsAsAWrite) {
    // The card secret is made on first use, even by a GET.
    ASSERT_TRUE(service->db().value("SELECT value FROM demo_meta WHERE key = 'card_secret'").is_null());
    // The card secret only exists after this GET, so the route must have run with write access.
    Answer card = call("GET", "/card", {}, signIn(number(3)));
    EXPECT_EQ(card.status, 200) << card.body.dump();
    EXPECT_TRUE(service->db().value("SELECT value FROM demo_meta WHERE key = 'card_secret'").is_string());
}

TEST_F(RouterTest, MalformedTokensAreUnauthenticated) {
    const std::string token = signIn(number(3));
    // "local." is six characters, so the user id is the text between it and the next dot.
    const std::string userId = token.substr(6, token.find('.', 6) - 6);
    const std::string other = userId == "4" ? "5" : "4";
    // Keeps the token's remaining part but swaps in another user's id.
    const std::string wrongUser = "local." + other + token.substr(token.find('.', 6));
    // Refused forms include: a missing or empty token, the wrong scheme, a lowercase scheme, an
    // empty id, an empty remainder, another user's id, and one extra trailing character.
    for (const std::string& auth : {std::string("Bearer"), std::string("Bearer "), "Token " + token, "bearer " + token,
                                    "Bearer local.." + token.substr(token.find('.', 6) + 1),
                                    std::string("Bearer local.3."), "Bearer " + wrongUser, "Bearer " + token + "x"}) {
        // The request is built by hand so the raw authorization text is sent exactly as given.
        Request r{"GET", "/me", {}, Json::object(), std::nullopt, auth};
        expectRefusal(service->respond(r), 401, "Unauthenticated.");
    }
    // The untouched token still succeeds, so every refusal above comes from its alteration.
    EXPECT_EQ(call("GET", "/me", {}, token).status, 200);
}

TEST(PercentDecoding, DecodesEscapesAndRefusesMalformedOnes) {
    EXPECT_EQ(percentDecode("978%2D0"), "978-0");
    EXPECT_EQ(percentDecode("caf%C3%A9"), "caf\xC3\xA9");
    // Only %XX escapes are decoded; "+" stays as typed.
    EXPECT_EQ(percentDecode("a+b"), "a+b");  // "+" is only a space in query strings
    // Refused inputs include: a bare or one-digit escape, non-hex digits, a truncated final
    // escape, and "%FF", a byte that never occurs in UTF-8.
    for (const char* bad : {"%", "%4", "%zz", "%E0%A4%A", "%FF"})
        EXPECT_THROW(percentDecode(bad), std::runtime_error) << bad;
}

TEST_F(RouterTest, PaginateClampsPageAndSize) {
    struct Case {
        Query query;
        int64_t page, perPage, lastPage, rows;
    };
    // 27 printed books in the demo library.
    const Case cases[] = {
        {{}, 1, 10, 3, 10},
        {{{"per_page", "500"}}, 1, 200, 1, 27},
        {{{"per_page", "0"}}, 1, 1, 27, 1},
        {{{"per_page", "abc"}}, 1, 10, 3, 10},
        {{{"per_page", "7.9"}}, 1, 7, 4, 7},
        {{{"page", "0"}}, 1, 10, 3, 10},
        {{{"page", "3"}}, 3, 10, 3, 7},
        {{{"page", "99"}}, 99, 10, 3, 0},
        {{{"page", "99999999999999999"}}, 99999999999999999, 10, 3, 0},
        {{{"page", "9223372036854775807"}}, INT64_MAX, 10, 3, 0},  // past the end, not page 1
        {{{"page", "1e30"}}, INT64_MAX, 10, 3, 0},
    };
    for (const auto& c : cases) {
        Request r{"GET", "/x", c.query, Json::object(), std::nullopt, ""};
        // Context takes a lock reference, and this one holds no mutex.
        std::unique_lock<std::mutex> lock;
        Context ctx(r, lock, service->library());
        // 10 is the default page size used when per_page is missing or unreadable. The lambda
        // turns each row into its id.
        Json page = paginate(service->db(), "SELECT id FROM books ORDER BY id", {}, ctx, 10,
                             [](const Row& row) { return row["id"]; });
        EXPECT_EQ(page["meta"]["current_page"], c.page);
        EXPECT_EQ(page["meta"]["per_page"], c.perPage);
        EXPECT_EQ(page["meta"]["last_page"], c.lastPage);
        EXPECT_EQ(page["meta"]["total"], 27);
        EXPECT_EQ(page["data"].size(), static_cast<size_t>(c.rows));
    }
    Request r{"GET", "/x", {}, Json::object(), std::nullopt, ""};
    std::unique_lock<std::mutex> lock;
    Context ctx(r, lock, service->library());
    // An empty result still reports one page.
    Json empty =
        paginate(service->db(), "SELECT id FROM books WHERE id < 0", {}, ctx, 10, [](const Row& row) { return row; });
    EXPECT_EQ(empty["meta"]["total"], 0);
    EXPECT_EQ(empty["meta"]["last_page"], 1);
}

TEST_F(RouterTest, LikeUsesWildcardsAsTyped) {
    // Column x is always empty, so only w can match, but the condition still spans both columns.
    service->db().run("CREATE TABLE words (w TEXT, x TEXT)");
    for (const char* w : {"50%", "150 pages", "abc", "ABC", "axc", "a_c"})
        service->db().run("INSERT INTO words (w, x) VALUES (?, '')", {w});
    auto count = [&](const std::string& term) {
        Params params;
        // One placeholder is bound per column, and the term's own wildcards are kept.
        std::string cond = like({"w", "x"}, term, params);
        EXPECT_EQ(cond, "(w LIKE ? OR x LIKE ?)");
        return service->db().value("SELECT COUNT(*) FROM words WHERE " + cond, params).get<int>();
    };
    // "150 pages" also matches "50%", which requires the term to be matched anywhere in the value,
    // not just at the start.
    EXPECT_EQ(count("50%"), 2);  // "%" acts as a wildcard
    // Matches abc, ABC, axc and a_c.
    EXPECT_EQ(count("a_c"), 4);  // "_" matches any one character, case ignored
    EXPECT_EQ(count("abc"), 2);
}

TEST_F(RouterTest, UpkeepRunsAtMostOncePerMinute) {
    int passes = 0;
    service->addUpkeepPass("count", [&] { ++passes; });
    // The pass is registered before any request, so this first round includes it.
    call("GET", "/demo-cards");  // the first request of a new service always runs a round
    const int afterFirst = passes;
    EXPECT_EQ(afterFirst, 1);
    call("GET", "/nowhere");
    EXPECT_EQ(passes, afterFirst);
    // One millisecond short of a minute runs no round, and the full minute does.
    clock->advance(std::chrono::milliseconds(59'999));
    call("GET", "/demo-cards");
    EXPECT_EQ(passes, afterFirst);
    clock->advance(std::chrono::milliseconds(1));
    call("GET", "/nowhere");  // unknown paths run upkeep too
    EXPECT_EQ(passes, afterFirst + 1);
}

TEST_F(RouterTest, FailingUpkeepPassIsLoggedAndSkipsTheRest) {
    int later = 0;
    // Two minutes guarantee this call runs a round.
    clock->advance(std::chrono::minutes(2));
    // Passes run in the order added, so "later" comes after the throw.
    service->addUpkeepPass("broken", [] { throw std::runtime_error("boom"); });
    service->addUpkeepPass("later", [&] { ++later; });
    ::testing::internal::CaptureStderr();
    // The failure is logged to stderr and the request still answers normally.
    EXPECT_EQ(call("GET", "/demo-cards").status, 200);
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Local maintenance failed"), std::string::npos);
    EXPECT_EQ(later, 0);
}

// The cases show which loose values each helper accepts.
TEST(SharedHelpers, ReadLooseValues) {
    EXPECT_TRUE(flag(1));
    EXPECT_TRUE(flag(true));
    // Only 1, true, "1" and "true" count as set. Other numbers and words do not.
    EXPECT_TRUE(flag("1"));
    EXPECT_TRUE(flag("true"));
    EXPECT_FALSE(flag("yes"));
    EXPECT_FALSE(flag(2));
    EXPECT_FALSE(flag(nullptr));
    EXPECT_EQ(text(nullptr), "");
    EXPECT_EQ(text("  hi  "), "hi");
    EXPECT_EQ(text(2.5), "2.5");
    // Text that is only whitespace becomes null.
    EXPECT_TRUE(optionalText("   ").is_null());
    struct Case {
        Json v;
        int64_t expected;
    };
    // wholeNumber truncates toward zero ("-7.9" gives -7) and reads exponents ("1e2" gives 100).
    // Empty text, non-numbers, null and "Infinity" all fall back to the given default.
    for (const auto& c : std::vector<Case>{{"12", 12},
                                           {"-7.9", -7},
                                           {" 3 ", 3},
                                           {"", 99},
                                           {"x", 99},
                                           {"1e2", 100},
                                           {nullptr, 99},
                                           {4.9, 4},
                                           {"Infinity", 99}})
        EXPECT_EQ(wholeNumber(c.v, 99), c.expected) << c.v.dump();
    EXPECT_EQ(recordTimestamp("2026-11-05 10:00:00"), "2026-11-05T10:00:00");
    EXPECT_TRUE(recordTimestamp("").is_null());
    EXPECT_EQ(recordDate("2026-11-05 10:00:00"), "2026-11-05");
    // Padding widens to the given length but never cuts longer numbers.
    EXPECT_EQ(zeroPad(3, 3), "003");
    EXPECT_EQ(zeroPad(1234, 3), "1234");
}

TEST(SharedHelpers, CalendarDayCounts) {
    // The clock is one second before midnight, so any count that used elapsed time would come out
    // a day short.
    ManualClock clock(at("2026-11-05 23:59:59"));
    Calendar cal(clock);
    EXPECT_EQ(cal.today(), "2026-11-05");
    EXPECT_EQ(cal.now(), "2026-11-05 23:59:59");
    EXPECT_EQ(cal.dateInDays(30), "2026-12-05");
    EXPECT_EQ(cal.monthStart(), "2026-11-01 00:00:00");
    // Counts calendar days, not elapsed time: 5th to 9th is 4 even though just over three days
    // pass.
    EXPECT_EQ(cal.daysUntil("2026-11-09 00:00:00"), 4);
    EXPECT_EQ(cal.daysUntil("2026-11-01"), -4);
    // daysLeft never goes below zero, unlike daysUntil.
    EXPECT_EQ(cal.daysLeft("2026-11-01"), 0);
    // A missing day rolls over: February 31 in 2026 becomes March 3.
    EXPECT_EQ(addMonthsToDate("2026-01-31", 1), "2026-03-03");
    EXPECT_EQ(addMonthsToDate("2026-11-05", 12), "2027-11-05");
}

}  // namespace
}  // namespace tomewright::testing
