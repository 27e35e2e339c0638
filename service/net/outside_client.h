#pragma once
// Talking to the outside services (Open Library, the Internet Archive): JSON over HTTP GET with
// time limits, and the look-up cache that keeps repeated look-ups off the network for the life of
// the service. Nothing here touches the database, so callers run it without the service lock.
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "service/core/json.h"

namespace tomewright {

// A request to an outside service that brought no usable answer.
class OutsideError : public std::runtime_error {
public:
    // status: the HTTP status when the service answered, 0 when it did not answer at all.
    OutsideError(const std::string& message, long status) : std::runtime_error(message), status_(status) {}
    long status() const { return status_; }
    // No answer, or the service failing on its side: asking again later may work.
    bool transient() const { return status_ == 0 || status_ >= 500; }

private:
    long status_;
};

// Remembers each look-up by key while the service runs. A look-up that is under way is joined
// rather than repeated; one that fails (throws) is dropped so the next request tries again.
class LookupCache {
public:
    Json remember(const std::string& key, const std::function<Json()>& lookup);
    bool contains(const std::string& key) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_future<Json>> entries_;
};

class OutsideClient {
public:
    struct Limits {
        std::chrono::milliseconds connect{5000};
        std::chrono::milliseconds total{15000};
        size_t maxBodyBytes = 8 * 1024 * 1024;
    };
    using QueryPairs = std::vector<std::pair<std::string, std::string>>;

    OutsideClient();

    // GET base + path (+ the query, URL-encoded) and read the answer as JSON. Redirects are
    // followed. Raises OutsideError when there is no answer, the status is not 2xx or the body is
    // not JSON.
    Json getJson(const std::string& base, const std::string& path, const QueryPairs& query = {}) const;
    // GET base + path (+ query) and hand back the body as it came (images). `total` shortens the
    // time limit for this one request when it is below the client's own. Raises OutsideError as
    // getJson does, except that any body is accepted.
    std::string getBytes(const std::string& base, const std::string& path, const QueryPairs& query = {},
                         std::optional<std::chrono::milliseconds> total = std::nullopt) const;

    void setLimits(Limits limits);
    Limits limits() const;

    LookupCache& cache() { return cache_; }

private:
    std::string fetch(const std::string& base, const std::string& path, const QueryPairs& query, const char* accept,
                      std::optional<std::chrono::milliseconds> total, long& status) const;

    mutable std::mutex limitsMutex_;
    Limits limits_;
    LookupCache cache_;
};

}  // namespace tomewright
