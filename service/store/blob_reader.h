#pragma once
// Byte ranges of large blobs (uploaded e-book files) for the fronts that serve them. SQLite finds
// an offset inside a blob by walking the blob's chain of overflow pages from its start, so a blob
// handle opened afresh for each piece costs a walk to the offset, and a 100 MB file a walk of
// 25,000 pages. A kept handle remembers the chain and reads any range at once; so this reader
// keeps a few handles open between requests, on a read-only connection of its own (the writing
// connection never carries an open read), under its own lock (streaming never waits on the
// service lock).
//
// An open handle holds a read snapshot, which keeps the write-ahead log from being reset behind
// it; so handles are closed after a minute of age or when idle, and all of them when a row is
// not found in the snapshot (a file stored after it was taken).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_blob;

namespace tomewright {

class BlobReader {
public:
    // Reads `column` of `table`, by rowid, in the database file; the connection opens on first use.
    BlobReader(std::filesystem::path file, std::string table, std::string column);
    ~BlobReader();
    BlobReader(const BlobReader&) = delete;
    BlobReader& operator=(const BlobReader&) = delete;

    // Copies up to n bytes from `offset` of the row's blob and returns how many; 0 past the end or
    // when there is no such row. `size` is the blob's size as the caller last saw it: a kept handle
    // of another size belongs to an older snapshot and is opened afresh. Raises on store errors.
    size_t read(int64_t rowid, int64_t size, int64_t offset, char* out, size_t n);
    // Closes the handles not used for `idle` (and those past their age); with none left open the
    // connection holds no snapshot.
    void closeIdle(std::chrono::steady_clock::duration idle);
    size_t openHandles();

private:
    struct Kept {
        int64_t rowid;
        sqlite3_blob* blob;
        std::chrono::steady_clock::time_point opened, used;
    };
    static constexpr size_t kMaxKept = 8;
    static constexpr std::chrono::seconds kMaxAge{60};

    sqlite3_blob* handleFor(int64_t rowid, int64_t size);
    void close(size_t index);
    void closeAll();

    std::filesystem::path file_;
    std::string table_, column_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    std::vector<Kept> kept_;
};

}  // namespace tomewright
