/*
 * Serves HTTP or HTTPS from one event loop thread, with a worker pool for the slow work. Accepted
 * sockets are admitted against a total and a per-client connection cap, and each admitted socket
 * gets a Session. A Session reads a request head, checks the body against per-type limits and a
 * byte budget shared by every connection, then reads the body. It routes the request: preflights,
 * health and config are answered on the loop, while API calls and UI file reads go to the workers
 * and their answers are posted back to the loop. Each answer is written either as a string or
 * streamed from a byte source with single-range support. The session then reads the next request
 * or shuts the connection.
 */
#include "server/http_front.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <random>

#include "server/reply.h"
#include "server/request_reader.h"
#include "server/ui_files_front.h"
#include "service/core/byte_range.h"

namespace tomewright {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using front::Reply;

namespace {

// Request bodies held in memory by all connections together. A body's share is taken before it is
// read (its declared length, or its type's limit when sent in chunks) and given back once answered.
class BodyBudget {
public:
    explicit BodyBudget(uint64_t capacity) : capacity_(capacity) {}
    // The loop reloads `used` whenever another thread changed it first; comparing against
    // `capacity_ - used` rather than `used + bytes` cannot overflow while used stays at most
    // capacity. With capacity 100 and 70 used, taking 40 fails because 40 > 30.
    bool take(uint64_t bytes) {
        uint64_t used = used_.load();
        do {
            if (bytes > capacity_ - used) return false;
        } while (!used_.compare_exchange_weak(used, used + bytes));
        return true;
    }
    // Must be given exactly what an earlier take succeeded with; nothing here checks it.
    void give(uint64_t bytes) { used_ -= bytes; }

private:
    const uint64_t capacity_;
    std::atomic<uint64_t> used_{0};
};

// Move-only ownership of one successful take: the bytes go back to the budget once, on release or
// destruction, whichever comes first.
class BodyShare {
public:
    BodyShare() = default;
    BodyShare(BodyBudget* budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
    // The source is emptied so that only the new owner gives the bytes back.
    BodyShare(BodyShare&& o) noexcept : budget_(std::exchange(o.budget_, nullptr)), bytes_(o.bytes_) {}
    // Any share already held is returned before the other one is taken over.
    BodyShare& operator=(BodyShare&& o) noexcept {
        if (this != &o) {
            release();
            budget_ = std::exchange(o.budget_, nullptr);
            bytes_ = o.bytes_;
        }
        return *this;
    }
    ~BodyShare() { release(); }
    // Clearing budget_ makes a second release a no-op, so send() and the destructor can both call
    // it.
    void release() {
        if (budget_) budget_->give(bytes_);
        budget_ = nullptr;
    }

private:
    BodyBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
};

// Added only through Session::apiReply, so API answers carry these headers and UI files do not.
void allowOtherOrigins(Reply& reply) {
    // The desktop window (app://local) and other desks may point their UI at this server. Tokens
    // travel in the Authorization header, never in cookies, so any origin may call.
    reply.headers.emplace_back("Access-Control-Allow-Origin", "*");
    // Range is allowed so that a cross-origin reader can ask for parts of a file.
    reply.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type, Range");
    reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE, OPTIONS");
}

// A Host header is echoed into config.json, so only a plain host name or address with a port is taken.
bool plainHost(std::string_view host) {
    if (host.empty() || host.size() > 255) return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' || c == '[' ||
               c == ']' || c == '_';
    });
}

// One generator per thread, seeded once, so concurrent workers need no lock; 8 hex digits plus the
// terminating NUL fill the 9-byte buffer.
std::string incidentId() {
    thread_local std::mt19937_64 random{std::random_device{}()};
    char id[9];
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(random() & 0xffffffffu));
    return id;
}

// An IPv4 client reaching a dual-stack socket appears as ::ffff:a.b.c.d; unmapping it makes it
// count under the same key as a plain IPv4 connection.
std::string clientAddressOf(const tcp::endpoint& peer) {
    net::ip::address address = peer.address();
    if (address.is_v6() && address.to_v6().is_v4_mapped())
        address = net::ip::make_address_v4(net::ip::v4_mapped, address.to_v6());
    return address.to_string();
}

}  // namespace

// State shared by the accept loop, every Session and the worker pool.
struct HttpFront::Impl {
    Impl(ApiHandler handler, ServerOptions opts)
        : options(std::move(opts)),
          limits(options.limits),
          api(std::move(handler)),
          budget(limits.bufferedBodyBytes),
          ioc(1),
          acceptor(ioc),
          retryTimer(ioc),
          workers(static_cast<size_t>(std::max(1, limits.workers))) {
        // Without uiDir the optional stays empty and uiFile receives a null folder.
        if (options.uiDir) uiFolder.emplace(*options.uiDir, options.dataDir);
    }

    const ServerOptions options;
    const FrontLimits limits;
    const ApiHandler api;
    std::optional<front::UiFolder> uiFolder;
    BodyBudget budget;
    // Requests posted to the workers and not yet answered; offload checks it against
    // limits.queuedRequests.
    std::atomic<size_t> queued{0};
    mutable std::mutex logMutex;
    std::mutex countsMutex;  // sessions may end on another thread while the front shuts down
    // Open connections per client address; entries are erased at zero, so the map holds only
    // clients that are connected.
    std::map<std::string, size_t> perClient;
    size_t connections = 0;
    // Set by bind(); config() uses it when the Host header is refused.
    int boundPort = 0;

    // Destroyed in reverse: the workers (and the sessions their queued work holds) go first, then
    // the loop with its sessions, then the TLS context those sessions used.
    std::optional<ssl::context> tls;
    // A concurrency hint of 1: the loop is run only by the thread that calls run().
    net::io_context ioc;
    tcp::acceptor acceptor;
    net::steady_timer retryTimer;
    // At least one worker, even when limits.workers is zero or negative.
    net::thread_pool workers;

    void log(const std::string& line) const {
        std::lock_guard lock(logMutex);  // workers fail concurrently; one whole line each
        if (options.log)
            options.log(line);
        else
            std::cerr << line << std::endl;
    }

    // An unexpected failure: the detail goes to the log under a short id, the client gets the id only.
    Reply incident(std::string_view method, std::string_view path, std::string_view detail) const {
        const std::string id = incidentId();
        log("tomewright-server: incident " + id + ": " + std::string(method) + " " + std::string(path) + ": " +
            std::string(detail));
        return front::messageReply(500, "Something went wrong. Incident " + id + ".");
    }

    // Turns any exception from work into a 500 incident answer, so a worker job always yields a
    // reply.
    template <class F>
    Reply guarded(std::string_view method, std::string_view path, F&& work) const {
        try {
            return work();
        } catch (const std::exception& e) {
            return incident(method, path, e.what());
        } catch (...) {
            return incident(method, path, "unknown exception");
        }
    }

    Reply config(std::string_view hostHeader) const {
        std::string host(hostHeader);
        if (!plainHost(host)) host = options.host + ":" + std::to_string(boundPort);
        return front::jsonReply(200, Json{{"apiUrl", std::string(tls ? "https" : "http") + "://" + host + "/api"}});
    }

    // operator[] creates a zero entry for a new client; when that client is refused straight away,
    // the entry is removed again so that refused clients leave nothing behind.
    bool admit(const std::string& address) {
        std::lock_guard lock(countsMutex);
        size_t& mine = perClient[address];
        if (connections >= limits.connections || mine >= limits.connectionsPerClient) {
            if (mine == 0) perClient.erase(address);
            return false;
        }
        ++mine;
        ++connections;
        return true;
    }
    // Called only from Session's destructor, and a Session exists only after admit succeeded, so
    // each decrement matches an increment.
    void release(const std::string& address) {
        std::lock_guard lock(countsMutex);
        auto it = perClient.find(address);
        if (it != perClient.end() && --it->second == 0) perClient.erase(it);
        --connections;
    }

    void accept();
    void admit(tcp::socket socket);
};

namespace {

// One template for plain and TLS connections; kTls selects the handshake and the shutdown.
template <class Stream>
class Session : public std::enable_shared_from_this<Session<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

public:
    Session(HttpFront::Impl& front, Stream stream, std::string address)
        : front_(front), stream_(std::move(stream)), address_(std::move(address)) {}
    // The session lives as long as some pending handler holds its shared pointer, so the count
    // drops when the last operation on it ends.
    ~Session() { front_.release(address_); }

    void start() {
        // The first request's head must be complete this long after the connection opened (the TLS
        // handshake included), however the client spaces its bytes.
        headDeadline_ = Clock::now() + front_.limits.headerDeadline;
        if constexpr (kTls) {
            // Setting the deadline on the TCP layer bounds the handshake too.
            lowest().expires_at(headDeadline_);
            stream_.async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) return self->closeNow();
                self->readNext();
            });
        } else {
            readNext();
        }
    }

private:
    beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

    // Each request gets a fresh parser; the body limit here is only a ceiling until onHead narrows
    // it by content type.
    void readNext() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(front_.limits.headerBytes));
        parser_->body_limit(front_.limits.bufferedBodyBytes);  // narrowed once the head is known
        // Bytes already buffered belong to a pipelined request, so the head is parsed without
        // waiting for the socket.
        if (buffer_.size() > 0) {                              // a pipelined request already waits
            if (!first_) headDeadline_ = Clock::now() + front_.limits.headerDeadline;
            return readHead();
        }
        // Between requests the connection may idle for a while; its next head then gets its own deadline.
        lowest().expires_at(first_ ? headDeadline_ : Clock::now() + front_.limits.idleTimeout);
        stream_.async_read_some(buffer_.prepare(4096),
                                [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                    if (ec) return self->closeNow();
                                    self->buffer_.commit(n);
                                    if (!self->first_)
                                        self->headDeadline_ = Clock::now() + self->front_.limits.headerDeadline;
                                    self->readHead();
                                });
    }

    // The whole head must arrive by headDeadline_, however many reads that takes.
    void readHead() {
        lowest().expires_at(headDeadline_);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](beast::error_code ec, size_t) { self->onHead(ec); });
    }

    // Errors of Beast's HTTP category are grammar faults and get a 400, except a clean or partial
    // end of stream. Network errors and timeouts close without an answer.
    void onHead(beast::error_code ec) {
        if (ec) {
            if (ec == http::error::header_limit)
                return fail(front::messageReply(431, "The request headers are too large."));
            // A head that breaks HTTP's grammar is answered; a client that left or ran out of time is not.
            if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
                ec != http::error::end_of_stream && ec != http::error::partial_message)
                return fail(front::messageReply(400, "The request is malformed."));
            return closeNow();
        }
        first_ = false;
        auto& req = parser_->get();
        version_ = req.version();
        keepAlive_ = req.keep_alive();
        method_ = req.method();
        // Decided once from the head, so refusals and errors for API paths carry the cross-origin
        // headers too.
        api_ = front::isApiPath(front::targetPath(req.target()));
        const std::string_view type = req[http::field::content_type];

        // Refused on the head: nothing of the body is read. A 411 leaves no body behind, so the
        // connection goes on; a 413 closes it (tooLarge says so).
        std::optional<uint64_t> length;
        if (parser_->content_length()) length = *parser_->content_length();
        if (auto refusal = front::refuseOnHead({req.method_string(), length, parser_->chunked(), type}))
            return send(apiReply(std::move(*refusal)));
        // The body limit is chosen by content type. The budget share is the declared length, or
        // the whole type limit when the body is chunked and its size is unknown.
        const uint64_t limit = front::bodyLimitFor(type);
        parser_->body_limit(limit);
        if (!parser_->is_done()) {
            const uint64_t share = parser_->content_length() ? *parser_->content_length() : limit;
            // The budget is full, and the body is not read, so the 503 closes the connection.
            if (!front_.budget.take(share)) {
                Reply busy = front::messageReply(503, "The server is receiving many uploads; try again shortly.");
                busy.headers.emplace_back("Retry-After", "5");
                return fail(apiReply(std::move(busy)));
            }
            share_ = BodyShare(&front_.budget, share);
        }
        // The overall body deadline counts from the end of the head.
        bodyDeadline_ = Clock::now() + front_.limits.bodyDeadline;
        // 100 Continue goes out only after every head check passed, so a refused client is never
        // invited to send its body.
        if (!parser_->is_done() && beast::iequals(req[http::field::expect], "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            lowest().expires_after(front_.limits.writeTimeout);
            return net::async_write(stream_, net::buffer(kContinue),
                                    [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                        if (ec) return self->closeNow();
                                        self->readBody();
                                    });
        }
        readBody();
    }

    // Each read expires at the earlier of the overall body deadline and the per-read timeout. With
    // 30 s left overall and a 10 s read timeout, it expires in 10 s.
    void readBody() {
        if (parser_->is_done()) return dispatch();
        lowest().expires_at(std::min(bodyDeadline_, Clock::now() + front_.limits.bodyReadTimeout));
        http::async_read_some(
            stream_, buffer_, *parser_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
                // The rest of the body is unread, so fail() answers with tooLarge and closes.
                if (ec == http::error::body_limit)
                    return self->fail(self->apiReply(front::tooLarge(self->parser_->get()[http::field::content_type])));
                if (ec) return self->closeNow();
                self->readBody();
            });
    }

    Reply apiReply(Reply reply) {
        if (api_) allowOtherOrigins(reply);
        return reply;
    }

    // Catches exceptions from route() on the loop thread; the path is not known here, so the
    // incident logs an empty one.
    void dispatch() {
        try {
            route();
        } catch (const std::exception& e) {
            send(apiReply(front_.incident(http::to_string(method_), "", e.what())));
        }
    }

    // The order of checks: a malformed target, then API paths (a preflight gets 204, only four
    // methods are served, others get 404), then health, config and UI files for GET and HEAD, and
    // 404 for everything else.
    void route() {
        auto& req = parser_->get();
        const std::string_view path = front::targetPath(req.target());
        // Captured before offload releases the parser, because send() needs them. When an If-Range
        // header is present at all, the whole file is sent without comparing any validator.
        range_ = std::string(req[http::field::range]);
        ifRange_ = req.count(http::field::if_range) > 0;
        const bool read = method_ == http::verb::get || method_ == http::verb::head;
        if (path.empty()) return send(front::messageReply(400, "The address is malformed."));
        if (api_) {
            if (method_ == http::verb::options) {
                Reply reply;
                reply.status = 204;
                return send(apiReply(std::move(reply)));
            }
            if (method_ != http::verb::get && method_ != http::verb::post && method_ != http::verb::put &&
                method_ != http::verb::delete_)
                return send(apiReply(front::messageReply(404, "Not found.")));
            // Runs on a worker. The request is read into the service's form, then offered to the
            // file hook first and to the API handler after that.
            return offload([this](http::request<http::string_body>& r) {
                front::RequestHead head{r.method_string(), r.target(), r[http::field::content_type], std::nullopt};
                if (r.count(http::field::authorization)) head.authorization = r[http::field::authorization];
                auto request = front::readApiRequest(head, r.body(), address_);
                // The request holds its own copy now (an upload's file); the raw body goes back
                // before the service works, so a large upload is not held twice.
                std::string().swap(r.body());
                if (auto* refusal = std::get_if<Reply>(&request)) return std::move(*refusal);
                if (front_.options.files)
                    if (std::optional<Reply> file = front_.options.files(std::get<Request>(request)))
                        return std::move(*file);
                Answer answer = front_.api(std::get<Request>(request));
                Reply reply = front::jsonReply(answer.status, answer.body);
                reply.headers = std::move(answer.headers);  // e.g. Retry-After on a throttled sign-in
                return reply;
            });
        }
        if (read && path == "/healthz") return send(front::jsonReply(200, Json{{"ok", true}}));
        if (read && path == "/assets/config.json") return send(front_.config(req[http::field::host]));
        if (read) {
            // UI files are read from disk on a worker so that the loop never blocks on the file
            // system.
            return offload([this](const http::request<http::string_body>& r) {
                return front::uiFile(front::targetPath(r.target()), front_.uiFolder ? &*front_.uiFolder : nullptr);
            });
        }
        send(front::messageReply(404, "Not found."));
    }

    // Runs `work` on a worker with the request; its answer (or the incident answer when it throws)
    // is sent from the loop.
    template <class Work>
    void offload(Work work) {
        // fetch_add returns the count before this request. With a limit of 64 and 64 already
        // queued, the 65th is undone and gets a 503; its body was read in full, so the connection
        // stays open.
        if (front_.queued.fetch_add(1) >= front_.limits.queuedRequests) {
            --front_.queued;
            Reply busy = front::messageReply(503, "The server is busy; try again shortly.");
            busy.headers.emplace_back("Retry-After", "1");
            return send(apiReply(std::move(busy)));
        }
        // The worker takes ownership of the request; the parser is emptied and readNext builds a
        // new one.
        auto message = std::make_shared<http::request<http::string_body>>(parser_->release());
        parser_.reset();
        // The body's budget share travels with the job and is returned once the worker has
        // finished with the body.
        net::post(front_.workers, [self = this->shared_from_this(), message, work = std::move(work),
                                   share = std::move(share_)]() mutable {
            Reply reply = self->apiReply(self->front_.guarded(
                message->method_string(), front::targetPath(message->target()), [&] { return work(*message); }));
            message.reset();  // the body's memory goes back before the answer is written
            share.release();
            --self->front_.queued;
            // Posting back to the stream's executor makes send run on the loop thread, like every
            // other step of the session.
            auto executor = self->stream_.get_executor();
            net::post(executor,
                      [self = std::move(self), reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
        });
    }

    // Sends an answer and closes: the request could not be read to its end.
    void fail(Reply reply) {
        // Used where bytes of the request may remain unread, so the connection cannot be reused.
        reply.close = true;
        send(std::move(reply));
    }

    // Releases the share for answers sent on the loop without a body being handed over. Ranges are
    // considered only for a 200 whose reply allows them, and only for GET or HEAD.
    void send(Reply reply) {
        share_.release();
        closeAfter_ = reply.close || !keepAlive_;
        const bool head = method_ == http::verb::head;
        const uint64_t size = reply.bodySize();
        uint64_t first = 0, length = size;
        if (reply.ranges && reply.status == 200) {
            reply.headers.emplace_back("Accept-Ranges", "bytes");
            if (!range_.empty() && !ifRange_ && (method_ == http::verb::get || head)) {
                // If chooseRange picks first 0 and length 100 of a 1000-byte file, the answer is a
                // 206 with Content-Range "bytes 0-99/1000".
                const RangeChoice choice = chooseRange(range_, size);
                if (choice.kind == RangeChoice::Kind::Part) {
                    reply.status = 206;
                    first = choice.first;
                    length = choice.length;
                    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                                    std::to_string(first + length - 1) + "/" +
                                                                    std::to_string(size));
                } else if (choice.kind == RangeChoice::Kind::Unsatisfiable) {
                    // The recursive send sees status 416, so it skips the range branch and writes
                    // this refusal as a plain string.
                    Reply refused = front::messageReply(416, "The requested range is not within the file.");
                    refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
                    refused.close = reply.close;
                    return send(std::move(refused));
                }
            }
        }

        // Content-Length is the length of the chosen part and is set for HEAD as well, so a HEAD
        // answer states what a GET would send; 204 and 304 carry none.
        auto fill = [&](auto& res) {
            res.result(static_cast<unsigned>(reply.status));
            res.version(version_);
            if (!reply.contentType.empty()) res.set(http::field::content_type, reply.contentType);
            for (const auto& [name, value] : reply.headers) res.insert(name, value);
            if (reply.status != 204 && reply.status != 304) res.content_length(length);
            res.keep_alive(!closeAfter_);
        };
        // A part of a string body is cut out with substr; HEAD fills in no body at all.
        if (!reply.source) {
            stringResponse_.emplace();
            fill(*stringResponse_);
            if (!head)
                stringResponse_->body() = length == size ? std::move(reply.body) : reply.body.substr(first, length);
            lowest().expires_after(front_.limits.writeTimeout);
            http::async_write(stream_, *stringResponse_,
                              [self = this->shared_from_this()](beast::error_code ec, size_t) {
                                  self->stringResponse_.reset();
                                  if (ec) return self->closeNow();
                                  self->finished();
                              });
            return;
        }
        // A streamed answer sends its header block first with an empty body, and pump() then
        // writes the bytes itself.
        headerResponse_.emplace();
        fill(*headerResponse_);
        source_ = std::move(reply.source);
        offset_ = first;
        // For HEAD nothing is left, so pump() finishes at once.
        left_ = head ? 0 : length;
        lowest().expires_after(front_.limits.writeTimeout);
        http::async_write(stream_, *headerResponse_, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            self->headerResponse_.reset();
            if (ec) return self->closeNow();
            self->pump();
        });
    }

    // Streams the byte source in pieces; each piece must leave within the write timeout.
    void pump() {
        // Each 64 KiB piece is read from offset_ and written before the next one is read, so only
        // one piece is held at a time.
        if (left_ == 0) {
            source_.reset();
            return finished();
        }
        chunk_.resize(64 * 1024);
        const size_t n =
            source_->read(offset_, chunk_.data(), static_cast<size_t>(std::min<uint64_t>(left_, chunk_.size())));
        if (n == 0) return closeNow();  // the file shrank: the promised length cannot be kept
        offset_ += n;
        left_ -= n;
        lowest().expires_after(front_.limits.writeTimeout);
        net::async_write(stream_, net::buffer(chunk_.data(), n),
                         [self = this->shared_from_this()](beast::error_code ec, size_t) {
                             if (ec) return self->closeNow();
                             self->pump();
                         });
    }

    // A connection that is kept alive loops back to readNext; any other connection is shut down.
    void finished() {
        if (!closeAfter_) return readNext();
        if constexpr (kTls) {
            // The TLS close is given two seconds, and the socket is closed whatever its outcome.
            lowest().expires_after(std::chrono::seconds(2));
            stream_.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->closeNow(); });
        } else {
            // Half-close, then read and drop what the client still sends for a moment, so that the
            // answer is not lost to a reset when unread bytes remain (a refused body, for one).
            beast::error_code ec;
            lowest().socket().shutdown(tcp::socket::shutdown_send, ec);
            lowest().expires_after(std::chrono::seconds(2));
            drain();
        }
    }

    // Discards incoming bytes until the peer closes, the two-second timer fires, or 64 MiB have
    // been read.
    void drain() {
        buffer_.consume(buffer_.size());
        lowest().async_read_some(buffer_.prepare(64 * 1024),
                                 [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                                     self->drained_ += n;
                                     if (ec || self->drained_ > 64 * 1024 * 1024) return self->closeNow();
                                     self->drain();
                                 });
    }

    // Closing the socket makes pending operations complete with errors; the session is destroyed
    // when the last of those handlers lets go of it.
    void closeNow() {
        beast::error_code ec;
        lowest().socket().close(ec);
    }

    HttpFront::Impl& front_;
    Stream stream_;
    std::string address_;
    beast::flat_buffer buffer_;
    // Empty between offload and the next readNext.
    std::optional<http::request_parser<http::string_body>> parser_;
    // The budget bytes of the body being read; offload moves them to the worker.
    BodyShare share_;
    // Stays true until the first head is parsed; it selects which deadline readNext uses.
    bool first_ = true;
    Clock::time_point headDeadline_;
    Clock::time_point bodyDeadline_;
    // the request being answered
    unsigned version_ = 11;
    bool keepAlive_ = false;
    bool api_ = false;
    http::verb method_ = http::verb::unknown;
    std::string range_;
    bool ifRange_ = false;
    // the answer being written
    bool closeAfter_ = false;
    // The response objects and the chunk are members because async_write needs them alive until it
    // completes.
    std::optional<http::response<http::string_body>> stringResponse_;
    std::optional<http::response<http::empty_body>> headerResponse_;
    std::shared_ptr<front::ByteSource> source_;
    uint64_t offset_ = 0;
    uint64_t left_ = 0;
    std::vector<char> chunk_;
    uint64_t drained_ = 0;
};

}  // namespace

// One accept is pending at a time, and it is reissued after each connection and after each retry.
void HttpFront::Impl::accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        // Aborted or closed means the loop is stopping, so accepting ends.
        if (ec == net::error::operation_aborted || !acceptor.is_open()) return;
        if (ec) {
            // Out of descriptors, most likely: wait for connections to end rather than spin.
            retryTimer.expires_after(std::chrono::milliseconds(100));
            retryTimer.async_wait([this](beast::error_code e) {
                if (!e) accept();
            });
            return;
        }
        admit(std::move(socket));
        accept();
    });
}

void HttpFront::Impl::admit(tcp::socket socket) {
    beast::error_code ec;
    const tcp::endpoint peer = socket.remote_endpoint(ec);
    // The peer is already gone, so the socket is simply dropped.
    if (ec) return;
    std::string address = clientAddressOf(peer);
    if (!admit(address)) {
        // Over the limit: a short plain answer if the socket takes it at once, then the door.
        if (!tls) {
            // Built once. It is sent only without TLS, because a TLS client cannot read plain
            // text. The non-blocking send keeps the loop from waiting; a partial send or an error
            // is ignored.
            static const std::string kBusy = [] {
                const std::string body = R"({"message":"Too many open connections; try again shortly."})";
                return "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                       "Content-Length: " +
                       std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            }();
            socket.non_blocking(true, ec);
            socket.send(net::buffer(kBusy), 0, ec);
        }
        socket.shutdown(tcp::socket::shutdown_both, ec);
        socket.close(ec);
        return;
    }
    // Small answers go out at once instead of waiting for the client's delayed acknowledgement.
    socket.set_option(tcp::no_delay(true), ec);
    // The session type follows whether bind() built a TLS context.
    if (tls) {
        std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
            *this, beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls), std::move(address))
            ->start();
    } else {
        std::make_shared<Session<beast::tcp_stream>>(*this, beast::tcp_stream(std::move(socket)), std::move(address))
            ->start();
    }
}

HttpFront::HttpFront(ApiHandler api, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(api), std::move(options))) {}

// The loop stops first, then the workers stop and join, so no job touches Impl while its members
// are destroyed.
HttpFront::~HttpFront() {
    impl_->ioc.stop();
    impl_->workers.stop();
    impl_->workers.join();
}

// The TLS context is set up before listening, so a bad certificate fails here and not at the first
// connection.
int HttpFront::bind() {
    Impl& f = *impl_;
    if (f.options.tls) {
        try {
            f.tls.emplace(ssl::context::tls_server);
            // SSL 2 and 3 and TLS 1.0 and 1.1 are refused, and a fresh DH key is used for each
            // handshake.
            f.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                               ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::single_dh_use);
            f.tls->use_certificate_chain_file(f.options.tls->certificate.string());
            f.tls->use_private_key_file(f.options.tls->privateKey.string(), ssl::context::pem);
        } catch (const std::exception& e) {
            // No half-configured context is kept when loading fails.
            f.tls.reset();
            throw std::runtime_error("cannot use the TLS certificate " + f.options.tls->certificate.string() +
                                     " with the key " + f.options.tls->privateKey.string() + ": " + e.what());
        }
    }
    beast::error_code ec;
    tcp::endpoint endpoint;
    // A literal address is used as it stands; a host name is resolved, and its first result is
    // taken.
    net::ip::address address = net::ip::make_address(f.options.host, ec);
    if (!ec) {
        endpoint = tcp::endpoint(address, static_cast<unsigned short>(f.options.port));
    } else {
        tcp::resolver resolver(f.ioc);
        auto found = resolver.resolve(f.options.host, std::to_string(f.options.port), ec);
        if (ec || found.empty()) throw std::runtime_error("cannot find the address of " + f.options.host);
        endpoint = found.begin()->endpoint();
    }
    f.acceptor.open(endpoint.protocol(), ec);
    // Allows binding again at once after a restart, while old connections still linger in
    // TIME_WAIT.
    if (!ec) f.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) f.acceptor.bind(endpoint, ec);
    if (!ec) f.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec)
        throw std::runtime_error("cannot listen on " + f.options.host + ":" + std::to_string(f.options.port) + ": " +
                                 ec.message());
    // When port 0 was asked for, this is the port the system chose.
    f.boundPort = f.acceptor.local_endpoint().port();
    return f.boundPort;
}

// Blocks in the loop until stop() or destruction; bind() is called first if it was not called
// already.
void HttpFront::run() {
    Impl& f = *impl_;
    if (!f.acceptor.is_open()) bind();
    f.accept();
    f.ioc.run();
    // Stopped: requests already in the service finish; queued ones are dropped with their connections.
    f.workers.stop();
    f.workers.join();
}

// Only the loop is stopped; run() then stops and joins the workers on its own thread.
void HttpFront::stop() { impl_->ioc.stop(); }

int HttpFront::port() const { return impl_->boundPort; }

const char* HttpFront::scheme() const { return impl_->options.tls ? "https" : "http"; }

}  // namespace tomewright
