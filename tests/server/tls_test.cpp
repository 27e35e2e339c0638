// HTTPS: the same routes over TLS with a certificate made the way the README says.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/server/server_process.h"
#include "tests/support/service_fixture.h"

namespace tomewright::testing {
namespace {

namespace fs = std::filesystem;

// The README's command: a self-signed certificate for this machine's loopback address.
bool makeCertificate(const fs::path& dir) {
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        (dir / "key.pem").string() + "' -out '" + (dir / "cert.pem").string() + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(Https, SameRoutesOverTls) {
    TempDir dir;
    ASSERT_TRUE(makeCertificate(dir.path()));
    const fs::path cert = dir.path() / "cert.pem", key = dir.path() / "key.pem";
    ServerProcess server(dir.path() / "data", "2026-11-05 10:00:00",
                         {"--tls-cert", cert.string(), "--tls-key", key.string()});
    EXPECT_NE(server.firstLine.find("https://127.0.0.1:"), std::string::npos) << server.firstLine;

    // The client trusts this certificate alone and checks that it names 127.0.0.1.
    httplib::SSLClient c("127.0.0.1", server.port);
    c.set_ca_cert_path(cert.c_str());
    c.enable_server_certificate_verification(true);
    auto health = c.Get("/healthz");
    ASSERT_TRUE(health) << httplib::to_string(health.error());
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(Json::parse(health->body), (Json{{"ok", true}}));

    auto login = c.Post("/api/login", R"({"library_number":"LIB2026-00002","password":"tomewright-librarian"})",
                        "application/json");
    ASSERT_TRUE(login);
    ASSERT_EQ(login->status, 200);
    const std::string token = Json::parse(login->body)["token"];
    auto me = c.Get("/api/me", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    EXPECT_EQ(Json::parse(me->body)["data"]["library_number"], "LIB2026-00002");

    auto config = c.Get("/assets/config.json");
    ASSERT_TRUE(config);
    EXPECT_EQ(Json::parse(config->body)["apiUrl"], "https://127.0.0.1:" + std::to_string(server.port) + "/api");

    // Plain HTTP on the TLS port gets no answer, and the server goes on.
    httplib::Client plain("127.0.0.1", server.port);
    plain.set_read_timeout(std::chrono::seconds(3));
    auto refused = plain.Get("/healthz");
    EXPECT_FALSE(refused && refused->status == 200);
    EXPECT_TRUE(c.Get("/healthz"));
    EXPECT_TRUE(server.running());
}

TEST(Https, UnusableCertificateStopsTheStart) {
    TempDir dir;
    ASSERT_TRUE(makeCertificate(dir.path()));
    std::ofstream(dir.path() / "not-a-key.pem") << "-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n";
    struct Case {
        std::string options;
        int exitCode;
        std::string says;
    };
    const std::string d = dir.path().string();
    const Case cases[] = {
        {"--tls-cert " + d + "/cert.pem", 2, "HTTPS needs both --tls-cert and --tls-key"},
        {"--tls-cert " + d + "/missing.pem --tls-key " + d + "/key.pem", 1, "cannot use the TLS certificate"},
        {"--tls-cert " + d + "/cert.pem --tls-key " + d + "/not-a-key.pem", 1, "cannot use the TLS certificate"},
    };
    for (const auto& k : cases) {
        const std::string errors = d + "/errors.txt";
        const std::string command = std::string(TOMEWRIGHT_SERVER_BINARY) + " --data " + d + "/data --port 0 " +
                                    k.options + " >/dev/null 2>" + errors;
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status)) << k.options;
        EXPECT_EQ(WEXITSTATUS(status), k.exitCode) << k.options;
        std::stringstream said;
        said << std::ifstream(errors).rdbuf();
        EXPECT_NE(said.str().find(k.says), std::string::npos) << said.str();
    }
}

}  // namespace
}  // namespace tomewright::testing
