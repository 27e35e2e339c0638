#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "service/library_service.h"

namespace tomewright::bench {

// A temporary data folder that is removed afterwards.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    std::filesystem::path path;
};

std::unique_ptr<LibraryService> openService(const std::filesystem::path& dir, const std::string& now);
Answer send(LibraryService& service, const std::string& method, const std::string& path,
            const Json& body = Json::object(), const std::string& token = "", const Query& query = {});
std::string signIn(LibraryService& service, const std::string& number, const std::string& password = "");

// Collects each iteration's latency and reports the median and 99th percentile as counters.
class Latencies {
public:
    void add(double micros) { samples_.push_back(micros); }
    void report(benchmark::State& state);

private:
    std::vector<double> samples_;
};

// Times one service answer per iteration and reports the latencies; an answer of 400 or more
// stops the benchmark with its body. Returns the last answer.
template <class F>
Answer measureRequests(benchmark::State& state, F&& request) {
    Latencies latencies;
    Answer last;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        last = request();
        latencies.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (last.status >= 400) {
            state.SkipWithError(last.body.dump().c_str());
            break;
        }
        benchmark::DoNotOptimize(last);
    }
    latencies.report(state);
    return last;
}

}  // namespace tomewright::bench
