/*
 * Fetches from outside services over HTTP GET with libcurl, and keeps a cache that shares each
 * look-up's answer between callers. getJson and getBytes both go through fetch. fetch copies the
 * current limits, builds the address from base, path and escaped query pairs, and gathers the body
 * through collect into a Download capped at maxBodyBytes. Every failure becomes an OutsideError
 * carrying the HTTP status, or 0 when nothing answered. LookupCache keeps one shared future per
 * key, so the first caller runs the look-up and any later caller waits on its result.
 */
#include "service/net/outside_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace tomewright {
namespace {

// libcurl's global state is set up once per process, before the first handle.
void initCurlOnce() {
    // A function-local static is set up once even with many threads; a failed start is remembered,
    // so every later OutsideClient constructor throws.
    static const bool ready = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    if (!ready) throw OutsideError("The network library could not be started.", 0);
}

struct Download {
    std::string body;
    size_t limit = 0;
    bool tooLarge = false;
};

size_t collect(char* data, size_t size, size_t count, void* target) {
    auto* download = static_cast<Download*>(target);
    const size_t bytes = size * count;
    // The limit is on the running total: a body of exactly limit bytes is kept, and a chunk that
    // would go one byte past it is refused whole.
    if (download->body.size() + bytes > download->limit) {
        download->tooLarge = true;
        return 0;  // makes libcurl stop with CURLE_WRITE_ERROR
    }
    download->body.append(data, bytes);
    return bytes;
}

// curl_easy_escape percent-encodes all but unreserved characters, so "a b" becomes "a%20b"; the
// text is copied because libcurl owns its buffer.
std::string escaped(CURL* curl, const std::string& text) {
    char* out = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    if (!out) throw OutsideError("The request address could not be written.", 0);
    std::string result(out);
    curl_free(out);
    return result;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

}  // namespace

Json LookupCache::remember(const std::string& key, const std::function<Json()>& lookup) {
    std::promise<Json> promise;
    std::shared_future<Json> result;
    {
        std::lock_guard lock(mutex_);
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            result = it->second;
        } else {
            // The future is stored before the look-up starts so that callers arriving meanwhile
            // find it and wait.
            result = promise.get_future().share();
            entries_.emplace(key, result);
            result = {};  // marks this caller as the one that looks up
        }
    }
    // get blocks until the looking caller sets a value or an exception; waiters already holding
    // the future receive the same exception.
    if (result.valid()) return result.get();  // joins a look-up under way, or reads a finished one

    try {
        Json value = lookup();
        promise.set_value(value);
        return value;
    } catch (...) {
        {
            // Erased before set_exception, so a caller arriving after this starts a fresh look-up
            // instead of reading the failure.
            std::lock_guard lock(mutex_);
            entries_.erase(key);
        }
        promise.set_exception(std::current_exception());
        throw;
    }
}

bool LookupCache::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return entries_.count(key) > 0;
}

void LookupCache::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

OutsideClient::OutsideClient() { initCurlOnce(); }

void OutsideClient::setLimits(Limits limits) {
    std::lock_guard lock(limitsMutex_);
    limits_ = limits;
}

OutsideClient::Limits OutsideClient::limits() const {
    std::lock_guard lock(limitsMutex_);
    return limits_;
}

std::string OutsideClient::fetch(const std::string& base, const std::string& path, const QueryPairs& query,
                                 const char* accept, std::optional<std::chrono::milliseconds> total,
                                 long& status) const {
    // One copy for the whole request, so a concurrent setLimits cannot mix old and new limits.
    const Limits limits = this->limits();
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw OutsideError("The network library could not start a request.", 0);

    std::string url = base;
    while (!url.empty() && url.back() == '/') url.pop_back();
    url += path;
    // {"q","a b"},{"limit","5"} gives "?q=a%20b&limit=5".
    for (size_t i = 0; i < query.size(); ++i)
        url += (i == 0 ? "?" : "&") + escaped(curl.get(), query[i].first) + "=" + escaped(curl.get(), query[i].second);

    Download download;
    download.limit = limits.maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = "";
    HeaderList headers(curl_slist_append(nullptr, accept), &curl_slist_free_all);
    // total can only shorten: 3000 with limits.total 15000 gives 3000, and 20000 gives 15000.
    const auto totalLimit = total && *total < limits.total ? *total : limits.total;

    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);  // Open Library answers /isbn/... with a redirect
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time limits without signals: requests run on many threads
    // With a total of 3000 and connect 5000, the connect limit is 3000.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(limits.connect, totalLimit).count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(totalLimit.count()));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Tomewright library app (libcurl)");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // whatever compression libcurl can undo
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode code = curl_easy_perform(h);
    // Stays 0 when no response arrived, which OutsideError treats as transient.
    status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
        // Checked first because collect's refusal surfaces as a write error; the status that did
        // arrive is kept.
        if (download.tooLarge)
            throw OutsideError(base + " sent an answer larger than " + std::to_string(limits.maxBodyBytes) + " bytes.",
                               status);
        const std::string why = errorText[0] ? errorText : curl_easy_strerror(code);
        throw OutsideError(base + " did not answer: " + why + ".", 0);
    }
    // Redirects are already followed here, so this is the final status: 404 is not transient, 503
    // is.
    if (status < 200 || status > 299)
        throw OutsideError(base + " answered with status " + std::to_string(status) + ".", status);
    return std::move(download.body);
}

Json OutsideClient::getJson(const std::string& base, const std::string& path, const QueryPairs& query) const {
    long status = 0;
    const std::string body = fetch(base, path, query, "Accept: application/json", std::nullopt, status);
    // Parsing without exceptions; a discarded value marks a body that is not JSON.
    Json answer = Json::parse(body, nullptr, false);
    if (answer.is_discarded()) throw OutsideError(base + " answered with something that is not JSON.", status);
    return answer;
}

std::string OutsideClient::getBytes(const std::string& base, const std::string& path, const QueryPairs& query,
                                    std::optional<std::chrono::milliseconds> total) const {
    long status = 0;
    return fetch(base, path, query, "Accept: */*", total, status);
}

}  // namespace tomewright
