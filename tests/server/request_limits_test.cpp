// What one client may send: nesting, body sizes under every transfer encoding, bodies without a
// length. Each refusal comes at once, as JSON, and leaves the server answering others.
#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/server/running_front.h"
#include "tests/server/server_process.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

using namespace std::chrono_literals;

std::string nestedLogin(int depth) {
    return R"({"library_number":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

std::string requestHead(const std::string& method, const std::string& target, const std::string& headers) {
    return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

std::string chunk(const std::string& bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return size + bytes + "\r\n";
}

TEST(DeepJson, OneRequestNoLongerKillsTheServer) {
    TempDir data;
    ServerProcess server(data.path(), "2026-11-05 10:00:00");
    httplib::Client c("127.0.0.1", server.port);
    auto attack = c.Post("/api/login", nestedLogin(80'000), "application/json");
    ASSERT_TRUE(attack);
    EXPECT_EQ(attack->status, 400);
    EXPECT_EQ(attack->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(Json::parse(attack->body)["message"], "The request body is nested too deeply.");
    auto health = c.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_TRUE(server.running());
}

class RequestLimitsTest : public ServiceTest {
protected:
    void SetUp() override {
        server = std::make_unique<RunningFront>([this](const Request& r) { return service->respond(r); });
    }
    void TearDown() override { server.reset(); }
    int port() const { return server->port(); }
    std::unique_ptr<RunningFront> server;
};

TEST_F(RequestLimitsTest, NestingUpToTheBoundReachesTheService) {
    httplib::Client c("127.0.0.1", port());
    struct Case {
        int depth;  // arrays inside the body's object
        int status;
    };
    // The object itself is one level: 63 arrays inside it make 64.
    const Case cases[] = {{1, 422}, {63, 422}, {64, 400}, {5000, 400}};
    for (const auto& k : cases) {
        auto r = c.Post("/api/login", nestedLogin(k.depth), "application/json");
        ASSERT_TRUE(r) << k.depth;
        EXPECT_EQ(r->status, k.status) << k.depth;
        // The service reads a structure where text belongs as an empty field, never as its JSON.
        if (k.status == 422) {
            EXPECT_EQ(Json::parse(r->body)["message"], "Enter your Control Number.") << k.depth;
        }
    }
}

TEST_F(RequestLimitsTest, JsonBodiesOverTheLimitAreRefusedBeforeTheyAreRead) {
    // Declared too large: refused on the head alone, the body is never sent.
    RawConnection declared(port());
    declared.send(requestHead("POST", "/api/login", "Content-Type: application/json\r\nContent-Length: 2000000\r\n"));
    auto r = declared.readResponse(5s);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(Json::parse(r.body)["message"], "The request body is too large; the limit is 1 MB.");
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), "*");
    EXPECT_TRUE(declared.closedWithin(5s));

    // Sent in chunks with no length: counted while read, refused once past the limit; the client
    // hears so long before it could have sent everything.
    RawConnection chunked(port());
    chunked.send(requestHead("POST", "/api/login", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n"));
    const std::string piece = chunk(std::string(64 * 1024, ' '));
    size_t sent = 0;
    while (sent < 256u * 1024 * 1024 && !chunked.readable(0ms)) {
        size_t n = chunked.send(piece);
        sent += n;
        if (n < piece.size()) break;
    }
    auto refused = chunked.readResponse(5s);
    EXPECT_EQ(refused.status, 413);
    EXPECT_LT(sent, 64u * 1024 * 1024);
    EXPECT_TRUE(chunked.closedWithin(5s));

    // Chunks within the limit are a body like any other.
    RawConnection small(port());
    small.send(requestHead("POST", "/api/login", "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n") +
               chunk(R"({"library_number":)") + chunk(R"("LIB2026-00002"})") + "0\r\n\r\n");
    auto answered = small.readResponse(5s);
    EXPECT_EQ(answered.status, 422);
    EXPECT_EQ(Json::parse(answered.body)["message"], "Enter the librarian password.");
}

class UploadLimitsTest : public RequestLimitsTest {
protected:
    std::string librarian = signIn(kLibrarian);
    std::string photoTarget = "/api/patrons/3/photo";
    std::string boundary = "----upload7MA4YWxkTrZu0gW";

    std::string formHead(size_t fileBytes) const {
        return "--" + boundary +
               "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"big.jpg\"\r\nContent-Type: "
               "image/jpeg\r\n\r\n" +
               std::string(fileBytes, 'x');
    }
    std::string formTail() const { return "\r\n--" + boundary + "--\r\n"; }
    std::string headers(const std::string& more) const {
        return "Authorization: Bearer " + librarian + "\r\nContent-Type: multipart/form-data; boundary=" + boundary +
               "\r\n" + more;
    }
};

TEST_F(UploadLimitsTest, AFileOfTheLargestLegalSizeReachesTheService) {
    // 100 MB is the largest file the service takes at all; the photo rule (2 MB) is its own, so the
    // service, not the front, refuses it.
    const std::string body = formHead(104'857'600) + formTail();
    RawConnection c(port());
    c.send(requestHead("POST", photoTarget, headers("Content-Length: " + std::to_string(body.size()) + "\r\n")));
    c.send(body);
    auto r = c.readResponse(60s);
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(Json::parse(r.body)["message"], "The photo may not be bigger than 2 MB.");
}

TEST_F(UploadLimitsTest, FormsPastTheLimitAreRefusedForEveryEncoding) {
    RawConnection declared(port());
    declared.send(requestHead("POST", photoTarget, headers("Content-Length: 110000000\r\n")));
    auto r = declared.readResponse(5s);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(Json::parse(r.body)["message"], "The upload is too large; the limit is 100 MB.");

    RawConnection chunked(port());
    chunked.send(requestHead("POST", photoTarget, headers("Transfer-Encoding: chunked\r\n")));
    const std::string piece = chunk(std::string(1024 * 1024, 'x'));
    size_t sent = 0;
    while (sent < 400u * 1024 * 1024 && !chunked.readable(0ms)) {
        size_t n = chunked.send(piece);
        sent += n;
        if (n < piece.size()) break;
    }
    auto refused = chunked.readResponse(10s);
    EXPECT_EQ(refused.status, 413);
    EXPECT_LT(sent, 160u * 1024 * 1024);
    EXPECT_TRUE(chunked.closedWithin(5s));
}

TEST_F(RequestLimitsTest, BodiesWithoutALengthAreRefusedAtOnce) {
    for (const char* method : {"POST", "PUT"}) {
        RawConnection c(port());
        const auto start = std::chrono::steady_clock::now();
        c.send(requestHead(method, "/api/login", "Content-Type: application/json\r\n"));
        auto r = c.readResponse(2s);  // the old front held the worker for 5 s before answering
        EXPECT_EQ(r.status, 411) << method;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        if (r.status == 411) {
            EXPECT_EQ(Json::parse(r.body)["message"], "Send the request body with a Content-Length.");
        }
        // Nothing was left unread, so the connection goes on.
        c.send(requestHead("GET", "/healthz", ""));
        EXPECT_EQ(c.readResponse(2s).status, 200) << method;
    }
}

TEST_F(RequestLimitsTest, ExpectContinueIsAnsweredOnTheHead) {
    // A body within the limit is asked for; one over it is refused before it is sent.
    const std::string body = R"({"library_number":"LIB2026-00002"})";
    RawConnection c(port());
    c.send(requestHead("POST", "/api/login",
                       "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n"));
    EXPECT_EQ(c.readResponse(2s).status, 100);
    c.send(body);
    EXPECT_EQ(c.readResponse(2s).status, 422);

    RawConnection big(port());
    big.send(requestHead("POST", "/api/login",
                         "Content-Type: application/json\r\nExpect: 100-continue\r\nContent-Length: 5000000\r\n"));
    EXPECT_EQ(big.readResponse(2s).status, 413);
}

TEST_F(RequestLimitsTest, MalformedHeadsAndOtherMethods) {
    struct Case {
        std::string request;
        int status;
    };
    const Case cases[] = {
        {"GARBAGE\r\n\r\n", 400},
        {"GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(40'000, 'a') + "\r\n\r\n", 431},
        {"GET http://example.org/healthz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"PATCH /api/me HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 404},
        {"OPTIONS /api/me HTTP/1.1\r\nHost: x\r\n\r\n", 204},
        {"POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Type: application/json\r\n\r\n[]", 400},
        {"GET /api/books?q=%zz HTTP/1.1\r\nHost: x\r\n\r\n", 400},
        {"POST /api/patrons/3/photo HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary=b\r\n"
         "Content-Length: 5\r\n\r\nhello",
         400},
    };
    for (const auto& k : cases) {
        RawConnection c(port());
        c.send(k.request);
        auto r = c.readResponse(5s);
        EXPECT_EQ(r.status, k.status) << k.request.substr(0, 60);
        if (k.status != 204) {
            EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8") << k.request.substr(0, 60);
        }
    }
}

}  // namespace
}  // namespace tomewright::testing
