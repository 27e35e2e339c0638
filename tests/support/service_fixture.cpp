/*
 * Supplies a temporary folder, a gtest fixture that opens LibraryService on that folder with a
 * hand-moved clock, and helpers that build Requests and check refusals. The fixture's constructor
 * makes the clock and then calls restart, which hands the folder and that clock to
 * LibraryService::open. call and callForm fill a Request and pass it to respond, adding a Bearer
 * header only when a token is given. signIn and expectRefusal report mismatches through gtest
 * rather than by return value.
 */
#include "tests/support/service_fixture.h"

#include <atomic>
#include <random>

namespace tomewright::testing {

TempDir::TempDir() {
    // The random number keeps folders of separate runs apart and the counter keeps folders within
    // one process apart, giving names like "tomewright-test-<random>-0".
    static std::atomic<int> counter{0};
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("tomewright-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

// dir is declared before clock and service, so the folder already exists when restart reads
// dir.path().
ServiceTest::ServiceTest(const std::string& start) : clock(std::make_shared<ManualClock>(at(start))) { restart(); }

void ServiceTest::restart() {
    // The old service is destroyed before a new one opens the same folder.
    service.reset();
    ServiceOptions options;
    options.dataDir = dir.path();
    options.clock = clock;
    service = LibraryService::open(options);
}

Answer ServiceTest::call(const std::string& method, const std::string& path, const Json& body, const std::string& token,
                         const Query& query) {
    Request request;
    request.method = method;
    request.path = path;
    request.body = body;
    request.query = query;
    if (!token.empty()) request.authorization = "Bearer " + token;
    return service->respond(request);
}

Answer ServiceTest::callForm(const std::string& method, const std::string& path, MultipartForm form,
                             const std::string& token) {
    Request request;
    request.method = method;
    request.path = path;
    request.form = std::move(form);
    if (!token.empty()) request.authorization = "Bearer " + token;
    return service->respond(request);
}

std::string ServiceTest::signIn(const std::string& number) {
    Json body = {{"library_number", number}};
    // Only the two staff numbers get a password; any other number signs in with its library_number
    // alone.
    if (number == kAdmin) body["password"] = kAdminPassword;
    if (number == kLibrarian) body["password"] = kLibrarianPassword;
    Answer answer = call("POST", "/login", body);
    // EXPECT rather than ASSERT lets the test go on; a failed sign-in then returns "" when the
    // body has no token.
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return answer.body.value("token", "");
}

std::string ServiceTest::number(int64_t userId) {
    return service->db().value("SELECT library_number FROM users WHERE id = ?", {userId}).get<std::string>();
}

void expectRefusal(const Answer& answer, int status, const std::string& message, const std::string& field) {
    EXPECT_EQ(answer.status, status) << answer.body.dump();
    EXPECT_EQ(answer.body.value("message", ""), message) << answer.body.dump();
    // ASSERT_ in this void function returns early, so the field check stops as soon as "errors" is
    // missing or holds other than exactly one entry.
    if (!field.empty()) {
        ASSERT_TRUE(answer.body.contains("errors")) << answer.body.dump();
        ASSERT_EQ(answer.body["errors"].size(), 1u) << answer.body.dump();
        EXPECT_EQ(answer.body["errors"][field], Json::array({message})) << answer.body.dump();
    }
}

}  // namespace tomewright::testing
