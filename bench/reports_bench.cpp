// The dashboard, the analytics, the six reports and the report files on a generated large library
// (100,000 titles, 1,000,000 loans, 50,000 patrons, plus 500,000 reading sessions, 100,000 e-book
// loans, fines and reservations at scale 1). TOMEWRIGHT_BENCH_SCALES picks the sizes (default
// "0.1,1"). The service's clock is 2026-11-05 10:00: this month has e-book reading and lending but
// no print loans (the generated print history ends in February 2026), so the period reports are
// also timed over a busy month of print history, October 2025 (77,500 loans at scale 1).
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "bench/bench_support.h"
#include "bench/large_library.h"
#include "server/report_files/report_file.h"

namespace tomewright::bench {
namespace {

using LargeLibrary = GeneratedLibrary;

LargeLibrary& library(double scale) {
    static std::map<double, std::unique_ptr<LargeLibrary>> libraries;
    auto& lib = libraries[scale];
    if (!lib) {
        lib = std::make_unique<LargeLibrary>();
        openGeneratedLibrary(*lib, scale, true);
        // The first request runs the upkeep round (reminders for every overdue loan); keep it out
        // of the figures.
        send(*lib->service, "GET", "/dashboard", Json::object(), lib->librarian);
    }
    return *lib;
}

const Query kThisMonth = {};
const Query kBusyWeek = {{"from", "2025-10-06"}, {"to", "2025-10-12"}};
const Query kBusyMonth = {{"from", "2025-10-01"}, {"to", "2025-10-31"}};

// The rows of the last answer go beside the latencies.
template <class F>
void measure(benchmark::State& state, F&& request) {
    const Answer last = measureRequests(state, std::forward<F>(request));
    state.counters["rows"] = last.body.contains("rows") ? static_cast<double>(last.body["rows"].size()) : 0;
}

void BM_Dashboard(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    measure(state, [&] { return send(*lib.service, "GET", "/dashboard", Json::object(), lib.librarian); });
}

// Periods: 0 this month so far, 1 a busy week, 2 a busy month.
const Query& periodOf(int64_t index) { return index == 0 ? kThisMonth : index == 1 ? kBusyWeek : kBusyMonth; }
const char* periodName(int64_t index) { return index == 0 ? "this month" : index == 1 ? "busy week" : "busy month"; }

void BM_Analytics(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    state.SetLabel(periodName(state.range(1)));
    measure(state, [&] {
        return send(*lib.service, "GET", "/reports/analytics", Json::object(), lib.librarian, periodOf(state.range(1)));
    });
}

const char* const kReports[] = {"circulation", "overdue", "fines", "reservations", "inventory", "patrons"};

void BM_Report(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    const std::string key = kReports[state.range(1)];
    state.SetLabel(key + " / " + periodName(state.range(2)));
    measure(state, [&] {
        return send(*lib.service, "GET", "/reports/" + key, Json::object(), lib.librarian, periodOf(state.range(2)));
    });
}

// Peak resident memory above what the process held when the file was asked for: free heap pages
// are handed back first (so that the export's allocations show), the kernel's high-water mark is
// reset (writing 5 to clear_refs), then read after the file is made.
long residentKb(const char* field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

// The files of the patron list: one row per patron, 50,000 rows at scale 1. Also the busy month's
// circulation (77,500 rows at scale 1).
void BM_Export(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    const std::string format = state.range(1) == 0 ? "xlsx" : "pdf";
    const std::string key = state.range(2) == 0 ? "patrons" : "circulation";
    state.SetLabel(key + " " + format);
    Request request;
    request.method = "GET";
    request.path = "/reports/" + key + "/export";
    request.query = key == "patrons" ? Query{} : kBusyMonth;
    request.query.emplace_back("format", format);
    request.authorization = "Bearer " + lib.librarian;
    Latencies latencies;
    long peakKb = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = residentKb("VmRSS:");
        auto start = std::chrono::steady_clock::now();
        ReportFile file = makeReportFile(*lib.service, request);
        latencies.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        peakKb = std::max(peakKb, residentKb("VmHWM:") - before);
        bytes = file.bytes.size();
    }
    latencies.report(state);
    state.counters["peak_extra_MB"] = static_cast<double>(peakKb) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

std::vector<double> scalesFromEnvironment() {
    const char* env = std::getenv("TOMEWRIGHT_BENCH_SCALES");
    std::stringstream list(env && *env ? env : "0.1,1");
    std::vector<double> scales;
    for (std::string item; std::getline(list, item, ',');) scales.push_back(std::stod(item));
    return scales;
}

void dashboardArgs(benchmark::internal::Benchmark* b) {
    for (double s : scalesFromEnvironment()) b->Arg(static_cast<int64_t>(s * 10));
    b->ArgName("scale_x10")->Unit(benchmark::kMillisecond);
}
void analyticsArgs(benchmark::internal::Benchmark* b) {
    for (double s : scalesFromEnvironment())
        for (int period : {0, 2}) b->Args({static_cast<int64_t>(s * 10), period});
    b->ArgNames({"scale_x10", "period"})->Unit(benchmark::kMillisecond);
}
void reportArgs(benchmark::internal::Benchmark* b) {
    for (double s : scalesFromEnvironment()) {
        const auto x10 = static_cast<int64_t>(s * 10);
        b->Args({x10, 0, 1});  // circulation, busy week
        b->Args({x10, 0, 2});  // circulation, busy month
        b->Args({x10, 1, 0});  // overdue (as of today)
        b->Args({x10, 2, 2});  // fines, busy month
        b->Args({x10, 3, 0});  // reservations, this month
        b->Args({x10, 3, 2});  // reservations, busy month
        b->Args({x10, 4, 0});  // inventory (as of today)
        b->Args({x10, 5, 0});  // patrons (as of today)
    }
    b->ArgNames({"scale_x10", "report", "period"})->Unit(benchmark::kMillisecond);
}
void exportArgs(benchmark::internal::Benchmark* b) {
    for (double s : scalesFromEnvironment())
        for (int key : {0, 1})
            for (int format : {0, 1}) b->Args({static_cast<int64_t>(s * 10), format, key});
    b->ArgNames({"scale_x10", "pdf", "circulation"})->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK(BM_Dashboard)->Apply(dashboardArgs);
BENCHMARK(BM_Analytics)->Apply(analyticsArgs);
BENCHMARK(BM_Report)->Apply(reportArgs);
BENCHMARK(BM_Export)->Apply(exportArgs);

}  // namespace
}  // namespace tomewright::bench
