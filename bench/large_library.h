#pragma once
#include <filesystem>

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

}  // namespace tomewright::bench
