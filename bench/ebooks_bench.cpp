// E-book targets: one page of the holdings list (with each title's reads this month) at 10,000
// holdings and 1,000,000 reading sessions; one 64 KB range of a stored 100 MB PDF through a signed
// link; and a 50 MB PDF upload through respond, with its time and the memory it takes beyond the
// request it arrives in.
#include <chrono>
#include <fstream>
#include <random>

#include "bench/bench_support.h"
#include "service/store/library_store.h"
#include "tests/support/pdf_files.h"

namespace tomewright::bench {
namespace {

const char* const kLibrarian = "LIB2026-00002";
const char* const kLibrarianPassword = "tomewright-librarian";

struct Holdings {
    ScratchDir dir;
    std::unique_ptr<LibraryService> service;
    std::string patron;
};

// 10,000 holdings of every material type, 1,000,000 reading sessions over six months (about a
// sixth of them this month) from the demo library's patrons.
Holdings& largeHoldings() {
    static std::unique_ptr<Holdings> holdings;
    if (holdings) return *holdings;
    holdings = std::make_unique<Holdings>();
    holdings->service = openService(holdings->dir.path, "2026-11-20 10:00:00");
    Database& db = holdings->service->db();
    const auto start = std::chrono::steady_clock::now();
    const char* types[] = {"General",       "Fiction",    "Children's", "Filipiniana",
                           "Local History", "Ordinances", "Clippings"};
    const char* words[] = {"River",  "Harvest",  "Island", "Market", "Bridge", "Church",  "Festival", "Typhoon",
                           "School", "Mountain", "Fisher", "Weaver", "Garden", "Lantern", "Road",     "Bay"};
    std::mt19937 random(7);
    db.transaction([&] {
        for (int i = 0; i < 10'000; ++i) {
            const std::string title =
                std::string(words[random() % 16]) + " " + words[random() % 16] + " of Vellamar " + std::to_string(i);
            db.run(
                "INSERT INTO ebooks (source, external_id, title, author, subject, material_type, year, call_number, "
                "is_holding, created_at, updated_at) VALUES ('openlibrary', ?, ?, ?, ?, ?, ?, ?, 1, "
                "'2026-01-01 00:00:00', '2026-01-01 00:00:00')",
                {"OL" + std::to_string(100000 + i) + "W", title, std::string("Author ") + words[random() % 16],
                 std::string(words[random() % 16]) + " -- History", types[random() % 7],
                 static_cast<int64_t>(1850 + random() % 170), "GEN " + std::to_string(i)});
        }
        const int64_t firstId =
            db.value("SELECT MIN(id) FROM ebooks WHERE external_id LIKE 'OL1%W' AND id > 39").get<int64_t>();
        for (int i = 0; i < 1'000'000; ++i) {
            const int64_t ebook = firstId + static_cast<int64_t>(random() % 10'000);
            const int64_t user = 3 + static_cast<int64_t>(random() % 9);
            // Six months back from the clock's month; the last one is the current month.
            const int month = 6 + static_cast<int>(random() % 6);
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "2026-%02d-%02d %02d:%02d:00", month,
                          1 + static_cast<int>(random() % 28), static_cast<int>(random() % 24),
                          static_cast<int>(random() % 60));
            db.run("INSERT INTO reading_sessions (user_id, ebook_id, created_at, updated_at) VALUES (?, ?, ?, ?)",
                   {user, ebook, stamp, stamp});
        }
    });
    db.exec("ANALYZE");
    std::fprintf(stderr, "generated 10,000 holdings and 1,000,000 sessions in %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    holdings->patron = signIn(*holdings->service, "VELM2025-00001");
    return *holdings;
}

void BM_EbookListFirstPage(benchmark::State& state) {
    auto& h = largeHoldings();
    measureRequests(state, [&] { return send(*h.service, "GET", "/ebooks", {}, h.patron); });
}

void BM_EbookListDeepPage(benchmark::State& state) {
    auto& h = largeHoldings();
    measureRequests(state, [&] { return send(*h.service, "GET", "/ebooks", {}, h.patron, {{"page", "150"}}); });
}

void BM_EbookListTypeAndSearch(benchmark::State& state) {
    auto& h = largeHoldings();
    measureRequests(state, [&] {
        return send(*h.service, "GET", "/ebooks", {}, h.patron, {{"type", "Fiction"}, {"q", "harvest"}});
    });
}

struct StoredPdf {
    ScratchDir dir;
    std::unique_ptr<LibraryService> service;
    std::string path;
    Query query;
    int64_t size = 0;
};

// A 100 MB PDF stored as an upload, and a fresh signed link to it.
StoredPdf& storedPdf() {
    static std::unique_ptr<StoredPdf> stored;
    if (stored) return *stored;
    stored = std::make_unique<StoredPdf>();
    stored->service = openService(stored->dir.path, "2026-11-20 10:00:00");
    const std::string librarian = signIn(*stored->service, kLibrarian, kLibrarianPassword);
    Request upload;
    upload.method = "POST";
    upload.path = "/ebooks";
    upload.authorization = "Bearer " + librarian;
    upload.form = testing::uploadForm(testing::pdfOfSize(100 * 1024 * 1024), "big.pdf");
    const Answer made = stored->service->respond(upload);
    if (made.status != 201) throw std::runtime_error(made.body.dump());
    const std::string id = std::to_string(made.body["data"]["id"].get<int64_t>());
    const std::string url = send(*stored->service, "GET", "/ebooks/" + id + "/file", {}, librarian).body["url"];
    const size_t q = url.find('?'), amp = url.find('&');
    stored->path = url.substr(0, q);
    stored->query = {{"expires", url.substr(q + 9, amp - q - 9)}, {"signature", url.substr(amp + 11)}};
    stored->size = 100 * 1024 * 1024;
    return *stored;
}

// Check the link, open the range and copy its 64 KB, as a front does for one range request.
// Warm: the file's handle is kept from earlier requests (a reader paging through a book). Cold:
// every request opens the file afresh, which walks its page chain up to the range once.
void serveRanges(benchmark::State& state, bool cold) {
    auto& s = storedPdf();
    std::mt19937_64 random(11);
    std::vector<char> buffer(64 * 1024);
    Latencies latencies;
    for (auto _ : state) {
        const int64_t first = static_cast<int64_t>(random() % static_cast<uint64_t>(s.size - 65536));
        if (cold) {
            state.PauseTiming();
            s.service->library().ebookFileReader().closeIdle(std::chrono::seconds(0));
            state.ResumeTiming();
        }
        const auto start = std::chrono::steady_clock::now();
        FileAnswer answer = s.service->serveEbookFile(
            s.path, s.query, "bytes=" + std::to_string(first) + "-" + std::to_string(first + 65535));
        size_t copied = 0;
        while (copied < buffer.size()) {
            const size_t n = answer.read(static_cast<int64_t>(copied), buffer.data() + copied, buffer.size() - copied);
            if (n == 0) break;
            copied += n;
        }
        latencies.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (answer.status != 206 || copied != buffer.size()) {
            state.SkipWithError("the range was not served whole");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 65536);
    latencies.report(state);
}

void BM_ServeRange64K(benchmark::State& state) { serveRanges(state, false); }
void BM_ServeRange64KCold(benchmark::State& state) { serveRanges(state, true); }

// Resident memory figures of this process in kB (VmRSS, VmHWM).
long statusKb(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    return -1;
}

void BM_Upload50MB(benchmark::State& state) {
    ScratchDir dir;
    auto service = openService(dir.path, "2026-11-20 10:00:00");
    const std::string librarian = signIn(*service, kLibrarian, kLibrarianPassword);
    Latencies latencies;
    double peakAboveRequestMb = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Request upload;
        upload.method = "POST";
        upload.path = "/ebooks";
        upload.authorization = "Bearer " + librarian;
        upload.form = testing::uploadForm(testing::pdfOfSize(50 * 1024 * 1024), "fifty.pdf");
        // The peak is measured from here: the request with its 50 MB file already in memory.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = statusKb("VmRSS");
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const Answer made = service->respond(upload);
        latencies.add(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        peakAboveRequestMb = std::max(peakAboveRequestMb, (statusKb("VmHWM") - before) / 1024.0);
        if (made.status != 201) {
            state.SkipWithError(made.body.dump().c_str());
            break;
        }
        state.ResumeTiming();
    }
    state.counters["peak_MB_above_request"] = peakAboveRequestMb;
    latencies.report(state);
}

}  // namespace

BENCHMARK(BM_EbookListFirstPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EbookListDeepPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EbookListTypeAndSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeRange64K)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServeRange64KCold)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Upload50MB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace tomewright::bench
