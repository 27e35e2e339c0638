/*
 * Tracks uploads in a map keyed by id, under one mutex. An upload moves from open, to fill when
 * its bytes arrive, to take by the request, or is dropped on the way. Idle entries are purged only
 * when a new upload is opened.
 */
#include "host/src/pending_uploads.h"

namespace tomewright::host {

std::optional<std::string> PendingUploads::open(int64_t expectedBytes, Clock::time_point now) {
    // Checked before taking the lock: a negative size, or one over kMaxBytes, gets no id. Zero
    // bytes is allowed.
    if (expectedBytes < 0 || expectedBytes > kMaxBytes) return std::nullopt;
    std::lock_guard lock(mutex_);
    // Idleness is measured from `touched`, which fill refreshes, so an upload whose bytes have
    // arrived gets a fresh 120 seconds.
    std::erase_if(uploads_, [now](const auto& entry) { return now - entry.second.touched > kIdleLimit; });
    // The counter is never reset, so ids are not reused during the object's life: upload-1,
    // upload-2, and so on.
    std::string id = "upload-" + std::to_string(next_++);
    uploads_[id] = Upload{expectedBytes, std::nullopt, now};
    return id;
}

bool PendingUploads::awaits(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    return it != uploads_.end() && !it->second.bytes;
}

bool PendingUploads::fill(const std::string& id, std::string bytes, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    // An unknown id, or a second fill, is refused and leaves the entry as it was.
    if (it == uploads_.end() || it->second.bytes) return false;
    // A size mismatch forgets the upload. For example, 10 bytes announced and 9 received erases
    // it, and a later take returns nothing.
    if (static_cast<int64_t>(bytes.size()) != it->second.expected) {
        uploads_.erase(it);
        return false;
    }
    it->second.bytes = std::move(bytes);
    it->second.touched = now;
    return true;
}

std::optional<std::string> PendingUploads::take(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto it = uploads_.find(id);
    if (it == uploads_.end() || !it->second.bytes) return std::nullopt;
    std::optional<std::string> bytes = std::move(it->second.bytes);
    uploads_.erase(it);
    return bytes;
}

void PendingUploads::drop(const std::string& id) {
    std::lock_guard lock(mutex_);
    uploads_.erase(id);
}

size_t PendingUploads::count() {
    std::lock_guard lock(mutex_);
    return uploads_.size();
}

}  // namespace tomewright::host
