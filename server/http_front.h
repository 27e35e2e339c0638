#pragma once
// The HTTP front of tomewright-server: the protocol under /api, /healthz, /assets/config.json and the
// user interface's files for every other path, over HTTP or HTTPS.
//
// Connections are served by one event loop (Boost.Beast), so a connection waiting on a slow client
// costs a socket and a little memory, never a thread; the service's own work runs on a pool of
// worker threads, since it may block on the disk, a password hash or an outside service.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "service/router/request.h"

#include "server/reply.h"

namespace tomewright {

struct TlsFiles {
    std::filesystem::path certificate;  // PEM, the server's certificate first, then any intermediates
    std::filesystem::path privateKey;   // PEM
};

// How long and how much any one client may take. The defaults suit a library's desks and browsers;
// tests shorten the times.
struct FrontLimits {
    std::chrono::milliseconds headerDeadline{10'000};   // a whole request head, from its first byte
    std::chrono::milliseconds idleTimeout{15'000};      // a kept-alive connection with no new request
    std::chrono::milliseconds bodyReadTimeout{20'000};  // no body bytes for this long
    std::chrono::milliseconds bodyDeadline{600'000};    // a whole body (a 100 MB upload on a slow line)
    std::chrono::milliseconds writeTimeout{30'000};     // a client that takes none of an answer
    size_t headerBytes = 32 * 1024;                     // request line and headers (cookies of other local apps)
    size_t connectionsPerClient = 64;                   // open connections from one IP address
    size_t connections = 4096;                          // open connections in all
    uint64_t bufferedBodyBytes = 1ull << 30;            // request bodies held in memory at once, all clients
    int workers = 16;                                   // threads running the service
    size_t queuedRequests = 1024;                       // requests waiting for or on a worker before 503
};

// Answers an /api request with a file (report exports, e-book files) instead of JSON, or returns
// nothing to leave it to the ApiHandler. Called on worker threads.
using FileHandler = std::function<std::optional<front::Reply>(const Request&)>;

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8000;
    std::optional<std::filesystem::path> uiDir;    // serve the UI from this folder instead of the built-in copy
    std::optional<std::filesystem::path> dataDir;  // the library's data; never served, even from inside uiDir
    std::optional<TlsFiles> tls;                   // HTTPS instead of HTTP
    FrontLimits limits;
    FileHandler files;  // optional
    // Where failures are written (one line each); standard error when empty.
    std::function<void(const std::string&)> log;
};

// Answers one /api request; called from worker threads, several at once.
using ApiHandler = std::function<Answer(const Request&)>;

class HttpFront {
public:
    HttpFront(ApiHandler api, ServerOptions options);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    // Opens the listening socket (and reads the TLS files); the port, which is chosen by the system
    // when options.port is 0. Throws std::runtime_error saying what failed.
    int bind();
    // Serves until stop(). Requests running in the service are finished before it returns.
    void run();
    // Ends run(); safe from any thread.
    void stop();

    int port() const;
    // "http" or "https".
    const char* scheme() const;

    struct Impl;  // defined with the connections that use it

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tomewright
