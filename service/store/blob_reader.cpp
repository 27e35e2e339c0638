/*
 * `read` takes the reader's lock, asks `handleFor` for a blob handle matching the caller's size,
 * and copies a clamped range. `handleFor` reuses a kept handle when it can. Otherwise it opens the
 * read-only connection on first use and a new handle, evicting the least recently used one beyond
 * eight. `closeIdle` drops handles by idleness or age so that snapshots are let go.
 */
#include "service/store/blob_reader.h"

#include <sqlite3.h>

#include <algorithm>

#include "service/store/database.h"

namespace tomewright {

BlobReader::BlobReader(std::filesystem::path file, std::string table, std::string column)
    : file_(std::move(file)), table_(std::move(table)), column_(std::move(column)) {}

BlobReader::~BlobReader() {
    closeAll();
    if (db_) sqlite3_close(db_);
}

void BlobReader::close(size_t index) {
    // `index` must be valid. Erasing shifts every later entry down by one.
    sqlite3_blob_close(kept_[index].blob);
    kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Closes from the back, so each erase moves nothing.
void BlobReader::closeAll() {
    while (!kept_.empty()) close(kept_.size() - 1);
}

sqlite3_blob* BlobReader::handleFor(int64_t rowid, int64_t size) {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kept_.size(); ++i) {
        if (kept_[i].rowid != rowid) continue;
        // A kept handle is reused only when its size matches and it is younger than `kMaxAge`.
        // Only then is its `used` time refreshed for LRU eviction.
        if (sqlite3_blob_bytes(kept_[i].blob) == size && now - kept_[i].opened < kMaxAge) {
            kept_[i].used = now;
            return kept_[i].blob;
        }
        // Another size means a snapshot older than the caller's; all handles share the one snapshot.
        closeAll();
        break;
    }
    if (!db_) {
        // The connection is read-only. It is opened with NOMUTEX because `mutex_` already
        // serializes every use of `db_` and `kept_`.
        if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
            // `db_` is reset after the failed open so that the next call tries again from scratch.
            // Calling `sqlite3_close` on null is a no-op.
            sqlite3_close(db_);
            db_ = nullptr;
            throw SqlError("Could not open the store for reading files: " + why);
        }
        sqlite3_busy_timeout(db_, 5000);
        // Walking a long overflow chain reads every page of it; mapped pages make that a memory walk.
        sqlite3_exec(db_, "PRAGMA mmap_size = 268435456", nullptr, nullptr, nullptr);
    }
    // At most two tries. The first may miss because other kept handles pin an older snapshot.
    // After `closeAll`, the second try sees the store as it is now. With no kept handles to blame,
    // the loop stops after one miss.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3_blob* blob = nullptr;
        const int rc = sqlite3_blob_open(db_, "main", table_.c_str(), column_.c_str(), rowid, 0, &blob);
        if (rc == SQLITE_OK && sqlite3_blob_bytes(blob) == size) {
            // At eight handles, the one with the oldest `used` time is closed to make room.
            if (kept_.size() == kMaxKept) {
                const auto oldest = std::min_element(kept_.begin(), kept_.end(),
                                                     [](const Kept& a, const Kept& b) { return a.used < b.used; });
                close(static_cast<size_t>(oldest - kept_.begin()));
            }
            kept_.push_back({rowid, blob, now, now});
            return blob;
        }
        if (blob) sqlite3_blob_close(blob);
        // `SQLITE_ERROR` (a missing row, or a value not of this size) is not raised. It ends in a
        // nullptr return, which makes `read` return 0.
        if (rc != SQLITE_OK && rc != SQLITE_ERROR)
            throw SqlError(std::string("SQL blob error: ") + sqlite3_errmsg(db_));
        // Not in this snapshot (or not as the caller sees it): with every handle closed the next
        // open reads the store as it is now.
        if (kept_.empty()) break;
        closeAll();
    }
    return nullptr;
}

size_t BlobReader::read(int64_t rowid, int64_t size, int64_t offset, char* out, size_t n) {
    std::lock_guard lock(mutex_);
    // A negative offset, an offset at or past `size`, or a zero `n` returns 0 without touching the
    // store. With size 100 and offset 100, nothing is read.
    if (offset < 0 || offset >= size || n == 0) return 0;
    sqlite3_blob* blob = handleFor(rowid, size);
    if (!blob) return 0;
    // The range is clamped to the blob's end. For example, n = 65,536 with size 100,000 and offset
    // 90,000 copies 10,000 bytes.
    const int count = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(n), size - offset));
    const int rc = sqlite3_blob_read(blob, out, count, static_cast<int>(offset));
    if (rc != SQLITE_OK) {
        closeAll();  // an expired or failing handle is not kept
        throw SqlError(std::string("SQL blob read error: ") + sqlite3_errstr(rc));
    }
    return static_cast<size_t>(count);
}

void BlobReader::closeIdle(std::chrono::steady_clock::duration idle) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Walks downward so that erasing entry i never skips the entry after it.
    for (size_t i = kept_.size(); i-- > 0;)
        if (now - kept_[i].used >= idle || now - kept_[i].opened >= kMaxAge) close(i);
}

size_t BlobReader::openHandles() {
    std::lock_guard lock(mutex_);
    return kept_.size();
}

}  // namespace tomewright
