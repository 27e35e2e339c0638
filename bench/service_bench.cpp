// Request handling cost of the service on the demo library: sign-in, the token check behind every
// request (GET /me) and the configuration answer.
#include <chrono>

#include "bench/bench_support.h"

namespace tomewright::bench {
namespace {

struct DemoLibrary {
    ScratchDir dir;
    std::unique_ptr<LibraryService> service = openService(dir.path, "2026-11-05 10:00:00");
    std::string patronNumber = service->db().value("SELECT library_number FROM users WHERE id = 3").get<std::string>();
    std::string token = signIn(*service, patronNumber);
};

DemoLibrary& library() {
    static DemoLibrary lib;
    return lib;
}

void timed(benchmark::State& state, const std::string& method, const std::string& path, const Json& body,
           const std::string& token) {
    auto& lib = library();
    measureRequests(state, [&] { return send(*lib.service, method, path, body, token); });
}

void BM_PatronSignIn(benchmark::State& state) {
    timed(state, "POST", "/login", Json{{"library_number", library().patronNumber}, {"device_name", "bench"}}, "");
    // Keep the token table from growing without bound across runs.
    library().service->db().run("DELETE FROM personal_access_tokens WHERE name = 'bench'");
}
void BM_Me(benchmark::State& state) { timed(state, "GET", "/me", Json::object(), library().token); }
void BM_Config(benchmark::State& state) { timed(state, "GET", "/config", Json::object(), library().token); }

BENCHMARK(BM_PatronSignIn)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Me)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Config)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tomewright::bench
