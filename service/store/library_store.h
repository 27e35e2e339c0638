#pragma once
// The library's store on disk: one SQLite file in the data folder, seeded from the demo library
// on first start (its dates moved forward to today), with the indexes the service relies on.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "service/store/database.h"

namespace tomewright {

class Clock;

namespace store {

constexpr const char* kFileName = "tomewright.sqlite";

struct OpenedStore {
    std::unique_ptr<Database> db;
    bool freshlySeeded = false;
};

// Opens the store in `dataDir`, seeding it from `demoImage` (a SQLite file image) when there is
// no store yet or when its schema version differs. A mismatching or unreadable store is kept
// beside it as a backup, never deleted. A seed is completed (dates shifted) beside the store and
// only then renamed into place, so a crash can never leave a half-made store behind.
OpenedStore open(const std::filesystem::path& dataDir, std::string_view demoImage, const Clock& clock);
// Removes the store so that the next open seeds afresh.
void reset(const std::filesystem::path& dataDir);
// The schema version ("" when unknown) of a SQLite file image.
std::string schemaVersionOf(std::string_view image);

// E-book files live in the store as blobs, one per e-book, keyed by the e-book id as row id.
// Saving writes the bytes into the store piece by piece (no second copy in memory); ranges are
// read through a BlobReader on kEbookFilesTable, so a large PDF is never loaded whole to answer
// one request.
constexpr const char* kEbookFilesTable = "ebook_files";
constexpr const char* kEbookFilesColumn = "data";
std::optional<std::string> ebookFileBytes(Database& db, int64_t ebookId);
void saveEbookFile(Database& db, int64_t ebookId, std::string_view bytes);
std::optional<int64_t> ebookFileSize(Database& db, int64_t ebookId);  // nullopt when there is no file

}  // namespace store
}  // namespace tomewright
