#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "service/store/database.h"

namespace tomewright::bench {

struct LibrarySize {
    int64_t titles, copiesPerTitle, loans, patrons;
};

// The size the desk targets are stated for: 100,000 titles, 300,000 copies, 1,000,000 loans and
// 50,000 patrons, times `scale`.
LibrarySize largeLibrary(double scale);

// Fills a freshly seeded store with generated titles, copies, patrons and loans (most returned,
// a few percent open), in one transaction, and refreshes the planner's statistics.
void generateLibrary(Database& db, const LibrarySize& size);

// Reading and lending beside the printed collection, for the dashboard and the reports: e-books,
// reading sessions and e-book loans over the 400 days up to 2026-11-05, fines on a twentieth of
// the returned loans, and reservations. 10,000 e-books, 500,000 sessions, 100,000 e-book loans and
// 20,000 reservations at scale 1.
struct ActivitySize {
    int64_t ebooks, readingSessions, ebookLoans, reservations;
};
ActivitySize largeActivity(double scale);

// Adds the activity to a store already filled by generateLibrary, in one transaction, and
// refreshes the planner's statistics.
void generateActivity(Database& db, const ActivitySize& size);

// A service over a generated store in a scratch folder at the benches' clock (2026-11-05 10:00),
// with a librarian's token. `activity` adds reading and lending; the generation time goes to stderr.
struct GeneratedLibrary {
    ScratchDir dir;
    std::unique_ptr<LibraryService> service;
    std::string librarian;
};
void openGeneratedLibrary(GeneratedLibrary& lib, double scale, bool activity);

// The benches' first argument is the scale times ten.
inline double scaleOf(const benchmark::State& state) { return static_cast<double>(state.range(0)) / 10.0; }

}  // namespace tomewright::bench
