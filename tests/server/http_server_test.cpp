// The library service behind the real HTTP front: protocol shapes, bad bodies, and the server
// process itself (start, durable writes across SIGKILL, clean stop).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <regex>
#include <thread>

#include "tests/server/running_front.h"
#include "tests/server/server_process.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

// Runs the front in this process over the fixture's service; SetUp fails the test if no port was
// bound.
class HttpFrontTest : public ServiceTest {
protected:
    void SetUp() override {
        server = std::make_unique<RunningFront>([this](const Request& request) { return service->respond(request); });
        port = server->port();
        ASSERT_GT(port, 0);
    }
    void TearDown() override { server.reset(); }
    // Each call returns a new client on the front's port.
    httplib::Client client() { return httplib::Client("127.0.0.1", port); }

    std::unique_ptr<RunningFront> server;
    int port = 0;
};

Json bodyOf(const httplib::Result& r) { return Json::parse(r->body); }

TEST_F(HttpFrontTest, SignInAndMeOverHttp) {
    auto c = client();
    auto login = c.Post("/api/login", R"({"library_number":"LIB2026-00002","password":"tomewright-librarian"})",
                        "application/json");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 200);
    EXPECT_EQ(login->get_header_value("Content-Type"), "application/json; charset=utf-8");
    const std::string token = bodyOf(login)["token"];
    auto me = c.Get("/api/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    EXPECT_EQ(bodyOf(me)["data"]["library_number"], "LIB2026-00002");

    // Without a password the whole body must be exactly these two keys.
    auto refused = c.Post("/api/login", R"({"library_number":"LIB2026-00002"})", "application/json");
    EXPECT_EQ(refused->status, 422);
    EXPECT_EQ(bodyOf(refused), (Json{{"password_required", true}, {"message", "Enter the librarian password."}}));

    // A missing token and an unknown path both get JSON messages, not bare statuses.
    auto anonymous = c.Get("/api/me");
    EXPECT_EQ(anonymous->status, 401);
    EXPECT_EQ(bodyOf(anonymous)["message"], "Unauthenticated.");
    auto unknown = c.Get("/api/nowhere");
    EXPECT_EQ(unknown->status, 404);
    EXPECT_EQ(bodyOf(unknown)["message"], "Not found.");
}

TEST_F(HttpFrontTest, MalformedBodiesGetClearErrorsAndChangeNothing) {
    auto c = client();
    struct Case {
        std::string body;
        std::string type;
        int status;
        std::string message;
    };
    // Broken JSON and a JSON array are both 400, with different messages; a form-encoded body is
    // 415.
    const Case cases[] = {
        {"{\"library_number\":", "application/json", 400, "The request body is not valid JSON."},
        {"[1,2]", "application/json", 400, "The request body must be a JSON object."},
        {"library_number=X", "application/x-www-form-urlencoded", 415, "Send the request body as JSON."},
    };
    for (const auto& k : cases) {
        auto r = c.Post("/api/login", k.body, k.type.c_str());
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.status) << k.body;
        EXPECT_EQ(bodyOf(r)["message"], k.message);
    }
    // Checks in the store itself that none of the refused sign-ins issued a token.
    EXPECT_EQ(service->db().value("SELECT COUNT(*) FROM personal_access_tokens"), 0);
}

TEST_F(HttpFrontTest, HealthAndConfigFile) {
    auto c = client();
    auto health = c.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    auto config = c.Get("/assets/config.json");
    ASSERT_TRUE(config);
    EXPECT_EQ(bodyOf(config)["apiUrl"], "http://127.0.0.1:" + std::to_string(port) + "/api");
}

TEST_F(HttpFrontTest, KeepAliveAnswersDoNotWaitForTheClientsAcknowledgement) {
    // A front that sends a small answer in two writes without TCP_NODELAY waits out the client's
    // delayed acknowledgement (40 ms on Linux) on every request of a kept-alive connection. The
    // bound here is generous; the figures are bench/http_front_bench's.
    const std::string token = signIn(kLibrarian);
    // One raw connection carries all 60 requests, so every request after the first rides the
    // kept-alive connection.
    RawConnection c(port);
    const std::string requests[] = {
        "GET /api/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token + "\r\n\r\n",
        "POST /api/desk/borrow/check HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + token +
            "\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}",
    };
    for (const auto& request : requests) {
        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            const auto start = std::chrono::steady_clock::now();
            c.send(request);
            auto r = c.readResponse(std::chrono::seconds(5));
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // The borrow check with an empty object may be refused with 422; that answer is timed
            // the same way.
            ASSERT_TRUE(r.status == 200 || r.status == 422) << r.status;
        }
        // nth_element puts the 16th-fastest of 30 timings at index 15, so a few slow outliers
        // cannot fail the test.
        std::nth_element(ms.begin(), ms.begin() + 15, ms.end());
        EXPECT_LT(ms[15], 20.0) << request.substr(0, 30);
    }
}

TEST(HttpFrontFailures, UnexpectedFailuresAnswerAnIncidentIdAndLogTheDetail) {
    std::mutex mutex;
    std::vector<std::string> logged;
    ServerOptions options;
    // The front may call the log from its own threads, so lines are added under the lock.
    options.log = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        logged.push_back(line);
    };
    auto failing = [](const Request& request) -> Answer {
        // The handler sees "/std" while the client asks for "/api/std", so the front passes the
        // path without "/api"; any other path throws an int, which is not a std::exception.
        if (request.path == "/std") throw std::runtime_error("database disk image is malformed at /srv/secret.sqlite");
        throw 42;
    };
    RunningFront front(failing, options);
    httplib::Client c("127.0.0.1", front.port());
    // The public message carries only an 8-hex-digit incident id, captured as group 1.
    const std::regex generic(R"(Something went wrong\. Incident ([0-9a-f]{8})\.)");
    struct Case {
        const char* path;
        const char* detail;
    };
    const Case cases[] = {{"/api/std", "database disk image is malformed at /srv/secret.sqlite"},
                          {"/api/other", "unknown exception"}};
    for (const auto& k : cases) {
        auto r = c.Get(k.path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500);
        // The CORS header is sent even on a 500.
        EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
        const std::string message = Json::parse(r->body)["message"];
        std::smatch id;
        ASSERT_TRUE(std::regex_match(message, id, generic)) << message;
        // The exception text, including its file path, must not reach the reply body.
        EXPECT_EQ(r->body.find("secret"), std::string::npos);
        std::lock_guard lock(mutex);
        ASSERT_FALSE(logged.empty());
        // The newest log line must name the same incident id and the detail; an int throw is
        // logged as "unknown exception".
        EXPECT_NE(logged.back().find("incident " + id[1].str()), std::string::npos) << logged.back();
        EXPECT_NE(logged.back().find(k.detail), std::string::npos) << logged.back();
    }
    // Two incidents, two ids.
    EXPECT_NE(logged[0].substr(0, 40), logged[1].substr(0, 40));

    // Without a log of its own the front writes to standard error.
    ::testing::internal::CaptureStderr();
    {
        // The inner scope stops this front before stderr is read back.
        RunningFront plain(failing);
        httplib::Client p("127.0.0.1", plain.port());
        auto r = p.Get("/api/std");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500);
    }
    const std::string stderrText = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(stderrText.find("incident "), std::string::npos);
    EXPECT_NE(stderrText.find("database disk image is malformed"), std::string::npos);
}

// ---- the server program itself

std::string adminToken(httplib::Client& c) {
    // An empty string on failure lets the caller assert instead of parsing a missing body.
    auto r =
        c.Post("/api/login", R"({"library_number":"LIB2026-00001","password":"tomewright-admin"})", "application/json");
    return r && r->status == 200 ? Json::parse(r->body)["token"].get<std::string>() : "";
}

TEST(ServerProgram, SeedsWithShiftKeepsChangesAcrossKillAndStopsCleanly) {
    TempDir data;
    {
        ServerProcess server(data.path(), "2026-11-05 10:00:00");
        httplib::Client c("127.0.0.1", server.port);
        const std::string token = adminToken(c);
        ASSERT_FALSE(token.empty());
        // The setting is answered 200 and the process is killed at once, so only what was durable
        // at the answer can survive.
        auto saved = c.Put("/api/admin/settings", {{"Authorization", "Bearer " + token}},
                           R"({"values":{"loan_days":14}})", "application/json");
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->status, 200);
        server.stop(SIGKILL);  // no chance to flush anything
    }
    {
        // The second start uses a later clock and must read back 14.
        ServerProcess server(data.path(), "2026-11-20 09:00:00");
        httplib::Client c("127.0.0.1", server.port);
        const std::string token = adminToken(c);
        auto config = c.Get("/api/config", {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(config);
        EXPECT_EQ(Json::parse(config->body)["loan_days"], 14);
        // stop returns the wait status: SIGTERM must end in a normal exit with code 0, and the
        // signal number is printed only if the check fails.
        int status = server.stop(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The store was seeded once, on the first start, with a 7-day shift.
    ServiceOptions options;
    options.dataDir = data.path();
    // The store is opened in this process, on the same directory, once no server is running.
    options.clock = std::make_shared<ManualClock>(at("2026-11-21 09:00:00"));
    auto backend = LibraryService::open(options);
    EXPECT_FALSE(backend->freshlySeeded());
    // built_on still holds the first start's day, so the later second start did not seed again.
    EXPECT_EQ(backend->db().value("SELECT value FROM demo_meta WHERE key = 'built_on'"), "2026-11-05");
}

}  // namespace
}  // namespace tomewright::testing
