#pragma once
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tomewright::host {

// Files the page hands to the window ahead of the request that carries them. The web channel
// carries only text: a 50 MB file as Base64 in its messages takes seconds and several copies, so
// the bytes come as a download of the page's own blob instead (see UploadReceiver), and the
// request names the file by its id. Safe from several threads: uploads open and arrive on the
// window's thread and a worker, the request takes its files on another worker.
class PendingUploads {
public:
    using Clock = std::chrono::steady_clock;
    // An upload may hold the service's largest file (100 MB) and a little more, as a server's
    // multipart body may, so that the service itself refuses a file just over its limit.
    static constexpr int64_t kMaxBytes = 100 * 1024 * 1024 + 1024 * 1024;
    static constexpr const char* kTooLarge = "The upload is too large; the limit is 100 MB.";
    // An upload untouched for this long was left by a page that went away; the next opening
    // forgets it.
    static constexpr std::chrono::seconds kIdleLimit{120};

    // Starts an upload of `expectedBytes`; its id, or nothing when the file is over the limit.
    std::optional<std::string> open(int64_t expectedBytes, Clock::time_point now = Clock::now());
    // True while the upload is open and its bytes have not arrived.
    bool awaits(const std::string& id);
    // The upload's bytes arrived; false (and the upload is forgotten) when the id is not awaiting
    // its bytes or they are not as many as announced.
    bool fill(const std::string& id, std::string bytes, Clock::time_point now = Clock::now());
    // Hands over the bytes of an arrived upload and forgets it; nothing otherwise.
    std::optional<std::string> take(const std::string& id);
    void drop(const std::string& id);
    size_t count();

private:
    struct Upload {
        int64_t expected = 0;
        std::optional<std::string> bytes;
        Clock::time_point touched;
    };
    std::mutex mutex_;
    std::map<std::string, Upload> uploads_;
    uint64_t next_ = 1;
};

}  // namespace tomewright::host
