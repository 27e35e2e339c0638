// The library service behind the real HTTP front: protocol shapes, bad bodies, and the server
// process itself (start, durable writes across SIGKILL, clean stop).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/server/running_front.h"
#include "tests/server/server_process.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

class HttpFrontTest : public ServiceTest {
protected:
    void SetUp() override {
        server = std::make_unique<RunningFront>([this](const Request& request) { return service->respond(request); });
        port = server->port();
        ASSERT_GT(port, 0);
    }
    void TearDown() override { server.reset(); }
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

    auto refused = c.Post("/api/login", R"({"library_number":"LIB2026-00002"})", "application/json");
    EXPECT_EQ(refused->status, 422);
    EXPECT_EQ(bodyOf(refused), (Json{{"password_required", true}, {"message", "Enter the librarian password."}}));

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

// ---- the server program itself

std::string adminToken(httplib::Client& c) {
    auto r = c.Post("/api/login", R"({"library_number":"LIB2026-00001","password":"tomewright-admin"})",
                    "application/json");
    return r && r->status == 200 ? Json::parse(r->body)["token"].get<std::string>() : "";
}

TEST(ServerProgram, SeedsWithShiftKeepsChangesAcrossKillAndStopsCleanly) {
    TempDir data;
    {
        ServerProcess server(data.path(), "2026-11-05 10:00:00");
        httplib::Client c("127.0.0.1", server.port);
        const std::string token = adminToken(c);
        ASSERT_FALSE(token.empty());
        auto saved = c.Put("/api/admin/settings", {{"Authorization", "Bearer " + token}},
                           R"({"values":{"loan_days":14}})", "application/json");
        ASSERT_TRUE(saved);
        ASSERT_EQ(saved->status, 200);
        server.stop(SIGKILL);  // no chance to flush anything
    }
    {
        ServerProcess server(data.path(), "2026-11-20 09:00:00");
        httplib::Client c("127.0.0.1", server.port);
        const std::string token = adminToken(c);
        auto config = c.Get("/api/config", {{"Authorization", "Bearer " + token}});
        ASSERT_TRUE(config);
        EXPECT_EQ(Json::parse(config->body)["loan_days"], 14);
        int status = server.stop(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // The store was seeded once, on the first start, with a 7-day shift.
    BackendOptions options;
    options.dataDir = data.path();
    options.clock = std::make_shared<ManualClock>(at("2026-11-21 09:00:00"));
    auto backend = LocalBackend::open(options);
    EXPECT_FALSE(backend->db().freshlySeeded());
    EXPECT_EQ(backend->db().value("SELECT value FROM demo_meta WHERE key = 'built_on'"), "2026-11-05");
}

}  // namespace
}  // namespace tomewright::testing
