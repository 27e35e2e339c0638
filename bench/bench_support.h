#pragma once
#include <benchmark/benchmark.h>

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

}  // namespace tomewright::bench
