/*
 * Helpers the benchmarks share: a data folder removed afterwards, a service opened in that folder
 * on a clock started at a fixed local time, requests handed straight to respond with an optional
 * bearer token, a sign-in that returns the token, and percentile counters built from collected
 * latencies.
 */
#include "bench/bench_support.h"

#include <algorithm>
#include <random>

namespace tomewright::bench {

ScratchDir::ScratchDir() {
    std::random_device rd;
    // A random suffix keeps runs that overlap in time from sharing a folder.
    path = std::filesystem::temp_directory_path() / ("tomewright-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

std::unique_ptr<LibraryService> openService(const std::filesystem::path& dir, const std::string& now) {
    ServiceOptions options;
    options.dataDir = dir;
    // The result of parseLocalTimestamp is dereferenced directly, so now must be a timestamp it
    // accepts.
    options.clock = std::make_shared<StartedClock>(*parseLocalTimestamp(now));
    return LibraryService::open(options);
}

Answer send(LibraryService& service, const std::string& method, const std::string& path, const Json& body,
            const std::string& token, const Query& query) {
    Request request;
    request.method = method;
    request.path = path;
    request.body = body;
    request.query = query;
    // An empty token sends no authorization at all.
    if (!token.empty()) request.authorization = "Bearer " + token;
    return service.respond(request);
}

std::string signIn(LibraryService& service, const std::string& number, const std::string& password) {
    Json body = {{"library_number", number}};
    if (!password.empty()) body["password"] = password;
    Answer a = send(service, "POST", "/login", body);
    if (a.status != 200) throw std::runtime_error("sign-in failed: " + a.body.dump());
    return a.body["token"];
}

void Latencies::report(benchmark::State& state) {
    if (samples_.empty()) return;
    std::sort(samples_.begin(), samples_.end());
    auto at = [&](double q) {
        // Takes the sample at floor(q × count), clamped to the last one; with 100 samples p50 is
        // index 50 and p99 index 99, and with 10 samples p99 is the maximum.
        return samples_[std::min(samples_.size() - 1, static_cast<size_t>(q * samples_.size()))];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = samples_.back();
}

}  // namespace tomewright::bench
