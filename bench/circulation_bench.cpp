// Desk and catalogue requests on a generated large library. TOMEWRIGHT_BENCH_SCALES picks the
// sizes (default "0.1,1": a tenth of the stated size, then the stated size; add 10 for ten times).
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "bench/bench_support.h"
#include "bench/large_library.h"

namespace tomewright::bench {
namespace {

// Adds the patron numbers and shelf-copy codes that the desk benchmarks cycle through.
struct LargeLibrary : GeneratedLibrary {
    std::vector<std::string> patrons;
    std::vector<std::string> shelfCopies;  // copies without an open loan
};

// Each scale's library is built once on first use and kept in a static map for the whole run, so
// every benchmark at that scale shares one store and whatever state earlier benchmarks left in it.
LargeLibrary& library(double scale) {
    static std::map<double, std::unique_ptr<LargeLibrary>> libraries;
    auto& lib = libraries[scale];
    if (!lib) {
        lib = std::make_unique<LargeLibrary>();
        openGeneratedLibrary(*lib, scale, false);
        // The first 500 generated patrons, by id.
        for (const auto& row : lib->service->db().all(
                 "SELECT library_number FROM users WHERE library_number LIKE 'GEN%' ORDER BY id LIMIT 500"))
            lib->patrons.push_back(row["library_number"]);
        // The 2,000 newest generated copies with no open loan; each code sent is the accession
        // number with "TW-" in front.
        for (const auto& row : lib->service->db().all(
                 "SELECT c.accession_number FROM book_copies c WHERE c.accession_number LIKE 'G%' AND NOT EXISTS "
                 "(SELECT 1 FROM loans l WHERE l.book_copy_id = c.id AND l.returned_at IS NULL) "
                 "ORDER BY c.id DESC LIMIT 2000"))
            lib->shelfCopies.push_back("TW-" + row["accession_number"].get<std::string>());
    }
    return *lib;
}

void BM_DeskBorrowCheck(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    size_t i = 0;
    measureRequests(state, [&] {
        // Copies and patrons are picked by i modulo each list's size, so a copy is paired with a
        // different patron on later passes (2,000 copies against 500 patrons).
        ++i;
        return send(
            *lib.service, "POST", "/desk/borrow/check",
            {{"code", lib.shelfCopies[i % lib.shelfCopies.size()]}, {"patron", lib.patrons[i % lib.patrons.size()]}},
            lib.librarian);
    });
}

// One iteration lends a shelf copy and takes it back: two desk requests, each a durable write.
void BM_DeskBorrowAndReturn(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    size_t i = 0;
    Latencies borrow, ret;
    for (auto _ : state) {
        ++i;
        // Each copy is returned in the iteration that lends it, so it is back on the shelf when
        // the index wraps round to it again.
        const std::string& copy = lib.shelfCopies[i % lib.shelfCopies.size()];
        auto t0 = std::chrono::steady_clock::now();
        Answer a = send(*lib.service, "POST", "/desk/borrow",
                        {{"code", copy}, {"patron", lib.patrons[i % lib.patrons.size()]}}, lib.librarian);
        auto t1 = std::chrono::steady_clock::now();
        Answer b = send(*lib.service, "POST", "/desk/return", {{"code", copy}}, lib.librarian);
        auto t2 = std::chrono::steady_clock::now();
        // Anything other than 201 for the borrow and 200 for the return stops the run, with both
        // bodies as the error.
        if (a.status != 201 || b.status != 200) {
            state.SkipWithError((a.body.dump() + b.body.dump()).c_str());
            break;
        }
        borrow.add(std::chrono::duration<double, std::micro>(t1 - t0).count());
        ret.add(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    borrow.report(state);
    // report writes the same counter names every time, so the borrow's p99 is copied out before
    // the return's report overwrites it; the shared names are then erased, leaving only the two
    // p99 figures.
    state.counters["borrow_p99_us"] = state.counters["p99_us"];
    ret.report(state);
    state.counters["return_p99_us"] = state.counters["p99_us"];
    state.counters.erase("p99_us");
    state.counters.erase("p50_us");
    state.counters.erase("max_us");
}

// The desk while four other clients run broad catalogue searches without pause: reads run on
// connections of their own, so the desk's writes do not queue behind them.
void BM_DeskBorrowAndReturnUnderSearchLoad(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    std::atomic<bool> stop{false};
    std::atomic<long> searches{0};
    std::vector<std::thread> searchers;
    // Four threads search the same service for as long as the timed loop runs.
    for (int i = 0; i < 4; ++i)
        searchers.emplace_back([&] {
            while (!stop) {
                send(*lib.service, "GET", "/books", Json::object(), lib.librarian, {{"q", "harbour"}});
                ++searches;
            }
        });
    Latencies borrow;
    size_t i = 0;
    for (auto _ : state) {
        ++i;
        const std::string& copy = lib.shelfCopies[i % lib.shelfCopies.size()];
        auto t0 = std::chrono::steady_clock::now();
        Answer a = send(*lib.service, "POST", "/desk/borrow",
                        {{"code", copy}, {"patron", lib.patrons[i % lib.patrons.size()]}}, lib.librarian);
        // Only the borrow is timed; the return still has to succeed, so the copy is back for a
        // later iteration.
        borrow.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        Answer b = send(*lib.service, "POST", "/desk/return", {{"code", copy}}, lib.librarian);
        if (a.status != 201 || b.status != 200) {
            state.SkipWithError((a.body.dump() + b.body.dump()).c_str());
            break;
        }
    }
    // The searchers are stopped and joined before reporting, so none still uses the shared library
    // when the next benchmark takes it over.
    stop = true;
    for (auto& t : searchers) t.join();
    borrow.report(state);
    state.counters["searches"] = static_cast<double>(searches);
}

void BM_CatalogueFirstPage(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    measureRequests(state, [&] { return send(*lib.service, "GET", "/books", Json::object(), lib.librarian); });
}

// Terms of different reach: a word in a tenth of all titles, one author's name, part of an ISBN,
// and nothing at all.
const char* const kSearchTerms[] = {"harbour", "Rosa Navarro", "97826544", "nothing matches this"};

void BM_CatalogueSearch(benchmark::State& state) {
    auto& lib = library(scaleOf(state));
    // range(1) is the term index that searchScales supplies, from 0 to 3.
    const std::string term = kSearchTerms[state.range(1)];
    state.SetLabel(term);
    measureRequests(state, [&] {
        return send(*lib.service, "GET", "/books", Json::object(), lib.librarian, {{"q", term}});
    });
}

void scales(benchmark::internal::Benchmark* b) {
    const char* env = std::getenv("TOMEWRIGHT_BENCH_SCALES");
    std::stringstream list(env && *env ? env : "0.1,1");
    // Benchmark arguments are integers, so each listed scale is multiplied by ten: the default
    // "0.1,1" gives 1 and 10.
    for (std::string item; std::getline(list, item, ',');) b->Arg(static_cast<int64_t>(std::stod(item) * 10));
    b->ArgName("scale_x10")->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_DeskBorrowCheck)->Apply(scales);
BENCHMARK(BM_DeskBorrowAndReturn)->Apply(scales)->Iterations(300);
// The searcher threads take CPU away from the timing thread, so wall time is measured instead of
// that thread's CPU time.
BENCHMARK(BM_DeskBorrowAndReturnUnderSearchLoad)->Apply(scales)->Iterations(200)->UseRealTime();
BENCHMARK(BM_CatalogueFirstPage)->Apply(scales);
// Crosses every scale with all four search terms; the default list gives eight runs, from (1, 0)
// to (10, 3).
void searchScales(benchmark::internal::Benchmark* b) {
    const char* env = std::getenv("TOMEWRIGHT_BENCH_SCALES");
    std::stringstream list(env && *env ? env : "0.1,1");
    for (std::string item; std::getline(list, item, ',');)
        for (int term = 0; term < 4; ++term) b->Args({static_cast<int64_t>(std::stod(item) * 10), term});
    b->ArgNames({"scale_x10", "term"})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_CatalogueSearch)->Apply(searchScales);

}  // namespace
}  // namespace tomewright::bench
