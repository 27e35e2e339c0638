// The HTTP front on loopback, in one run:
//  - sequential keep-alive requests: GET /api/me, POST /api/desk/borrow/check, POST /api/login
//    (a patron's sign-in, one durable write), latency per request;
//  - throughput of GET /api/me against a bare "hello" handler behind the same front, with this
//    program's own client and, when installed, with wrk;
//  - /healthz and GET /api/me latency while 256 connections dribble header lines (one line every
//    2 s each, from 127.0.0.2 to 127.0.0.9).
// Usage: http_front_bench [--seconds S] (throughput run length, default 5)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "server/http_front.h"

namespace tomewright::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// One blocking TCP client socket plus a buffer of received bytes not yet consumed, so answers that
// arrive split across reads, or several in one read, are taken one at a time.
class Connection {
public:
    // The local end is bound to `from` before connecting, so the server sees the chosen loopback
    // source address; after a failed bind or connect fd_ is -1 and every send returns false.
    Connection(int port, const char* from = "127.0.0.1") {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        // The || skips connect when bind has already failed.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        // TCP_NODELAY sends each small request at once instead of holding it back to merge with
        // later writes, which would add delay to every timed request.
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The source is left with fd -1 so only one destructor closes the socket;
    // std::vector<Connection> relies on this when it grows and moves its elements.
    Connection(Connection&& o) noexcept : fd_(std::exchange(o.fd_, -1)), pending_(std::move(o.pending_)) {}

    // send may write only part of the bytes, hence the loop; MSG_NOSIGNAL makes a closed peer give
    // an error return rather than a SIGPIPE.
    bool send(const std::string& bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return fd_ >= 0;
    }
    // Status of one answer with a Content-Length body; 0 when none came within the wait.
    int answer(std::chrono::milliseconds wait = 10s) {
        const auto until = Clock::now() + wait;
        // fill waits at most the time left until `until` for data, then appends one read; a
        // timeout, error or closed peer gives false, and answer then returns 0.
        auto fill = [&] {
            pollfd p{fd_, POLLIN, 0};
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left < 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            pending_.append(buf, static_cast<size_t>(n));
            return true;
        };
        size_t end;
        // Reads until the blank line that ends the head; `end` is the offset of that \r\n\r\n.
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return 0;
        // Offset 9 skips "HTTP/1.1 ", so for "HTTP/1.1 404 Not Found" atoi yields 404.
        const int status = std::atoi(pending_.c_str() + 9);
        size_t length = 0;
        // 17 is the length of "\r\nContent-Length:"; a match only counts when it lies inside the
        // head, so body text cannot set the length, and with no such header the body is taken as
        // empty.
        const char* cl = strcasestr(pending_.c_str(), "\r\nContent-Length:");
        if (cl && cl < pending_.c_str() + end) length = std::strtoul(cl + 17, nullptr, 10);
        // Waits for head, terminator and body: with end = 100 and length 20 it needs 124 bytes
        // buffered.
        while (pending_.size() < end + 4 + length)
            if (!fill()) return 0;
        // Only this answer is dropped; bytes of a following pipelined answer stay in pending_ for
        // the next call.
        pending_.erase(0, end + 4 + length);
        return status;
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    std::string pending_;
};

// All three times are in microseconds.
struct Figures {
    double p50 = 0, p99 = 0, max = 0;
    size_t failed = 0;
};

// Takes the samples by value so sorting leaves the caller's vector alone; with no samples the
// times stay 0 and only the failure count is reported.
Figures summarise(std::vector<double> micros, size_t failed) {
    Figures f;
    f.failed = failed;
    if (micros.empty()) return f;
    std::sort(micros.begin(), micros.end());
    f.p50 = micros[micros.size() / 2];
    // The p99 index is size * 99 / 100, so 2,000 samples pick index 1,980 and 500 samples pick
    // index 495.
    f.p99 = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    f.max = micros.back();
    return f;
}

void printLatency(const char* what, const Figures& f) {
    // One markdown table row, with microseconds divided by 1,000 to show milliseconds.
    std::printf("| %-58s | %9.3f ms | %9.3f ms | %9.3f ms | %zu |\n", what, f.p50 / 1000, f.p99 / 1000, f.max / 1000,
                f.failed);
}

// Each sample covers one send and its answer on the same kept-alive connection; a wrong or missing
// status counts as failed but its time is still recorded, so a 10 s timeout shows up in p99 and
// max.
Figures sequential(int port, const std::string& request, int count, int expect) {
    Connection c(port);
    std::vector<double> micros;
    size_t failed = 0;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        c.send(request);
        const int status = c.answer();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (status != expect) ++failed;
    }
    return summarise(std::move(micros), failed);
}

// Closed-loop clients, one thread and one kept-alive connection each; requests per second.
double throughput(int port, const std::string& request, int connections, std::chrono::seconds length) {
    // Only requests answered with 200 are counted; each thread adds its total once, when its loop
    // ends.
    std::atomic<long> done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back([&] {
            Connection c(port);
            long mine = 0;
            while (!stop && c.send(request) && c.answer() == 200) ++mine;
            done += mine;
        });
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(length);
    stop = true;
    for (auto& t : clients) t.join();
    // Elapsed time is read after the joins, so it also covers the requests that finish after stop
    // is set.
    return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

// wrk's requests per second, or a negative number when wrk is not installed.
double wrk(int port, const std::string& path, const std::string& token, std::chrono::seconds length) {
    // One thread with 8 connections matches the 8 connections of this program's client; stderr is
    // discarded, so when wrk cannot run, no Requests/sec line appears.
    const std::string command = "wrk -t1 -c8 -d" + std::to_string(length.count()) + "s -H 'Authorization: Bearer " +
                                token + "' http://127.0.0.1:" + std::to_string(port) + path + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    char line[512];
    double rps = -1;
    while (std::fgets(line, sizeof line, out))
        if (std::strncmp(line, "Requests/sec:", 13) == 0) rps = std::atof(line + 13);
    pclose(out);
    return rps;
}

// Builds a raw HTTP/1.1 request head; an empty token leaves out the Authorization header.
std::string get(const std::string& path, const std::string& token = "") {
    std::string r = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
    return r + "\r\n";
}
std::string post(const std::string& path, const std::string& body, const std::string& token = "") {
    std::string r = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    if (!token.empty()) r += "Authorization: Bearer " + token + "\r\n";
    // Content-Length is the body's byte count, so the server reads exactly the JSON and the next
    // request starts right after it.
    return r + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Runs one HttpFront on its own thread for the lifetime of the object; port 0 is requested, and
// clients connect to the port that bind returns.
struct Served {
    std::unique_ptr<HttpFront> front;
    std::thread thread;
    int port = 0;
    Served(ApiHandler api) {
        ServerOptions options;
        options.port = 0;
        front = std::make_unique<HttpFront>(std::move(api), options);
        port = front->bind();
        // The thread is started last because the lambda reaches front through this, and front must
        // be set before run is called.
        thread = std::thread([this] { front->run(); });
    }
    ~Served() {
        // stop comes before join since the thread is inside run.
        front->stop();
        thread.join();
    }
};

int run(int argc, char** argv) {
    std::chrono::seconds length(5);
    // i + 1 < argc makes sure a value follows the flag; max(1, …) turns "--seconds 0" or a
    // non-number into 1 s.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds") length = std::chrono::seconds(std::max(1, std::atoi(argv[++i])));

    ScratchDir dir;
    auto service = openService(dir.path, "2026-11-05 10:00:00");
    // The patron's library number serves both the login body and the borrow check.
    const std::string patron = service->db().value("SELECT library_number FROM users WHERE id = 3").get<std::string>();
    const std::string token = signIn(*service, patron);
    const std::string librarian = signIn(*service, "LIB2026-00002", "tomewright-librarian");
    // Picks a copy that is not withdrawn and has no open loan; the check only reads, so the same
    // copy stays free through all 2,000 repeats.
    const std::string copy =
        "TW-" + service->db()
                    .value(
                        "SELECT accession_number FROM book_copies c WHERE withdrawn = 0 AND NOT EXISTS (SELECT 1 "
                        "FROM loans l WHERE l.book_copy_id = c.id AND l.returned_at IS NULL) ORDER BY id LIMIT 1")
                    .get<std::string>();
    Served library([&](const Request& r) { return service->respond(r); });
    // A handler that ignores the request, behind the same front, so the throughput ratio shows how
    // much the library service adds.
    Served hello([](const Request&) { return Answer{200, Json{{"hello", "world"}}, {}}; });

    std::printf("## Sequential requests on one kept-alive connection (2,000 each)\n\n");
    std::printf("| request | p50 | p99 | max | failed |\n|---|---|---|---|---|\n");
    printLatency("GET /api/me", sequential(library.port, get("/api/me", token), 2000, 200));
    printLatency("POST /api/desk/borrow/check (librarian; read only)",
                 sequential(library.port,
                            post("/api/desk/borrow/check", Json{{"code", copy}, {"patron", patron}}.dump(), librarian),
                            2000, 200));
    printLatency(
        "POST /api/login (patron; one durable write)",
        sequential(library.port, post("/api/login", Json{{"library_number", patron}, {"device_name", "bench"}}.dump()),
                   500, 200));
    printLatency("GET /api/hello (bare handler)", sequential(hello.port, get("/api/hello"), 2000, 200));
    // Removes the tokens named 'bench', the device name each of the 500 logins sent.
    service->db().run("DELETE FROM personal_access_tokens WHERE name = 'bench'");

    std::printf("\n## Throughput, 8 kept-alive connections, %lld s each\n\n", static_cast<long long>(length.count()));
    std::printf("| client | GET /api/me | GET /api/hello (bare) | ratio |\n|---|---|---|---|\n");
    const double me = throughput(library.port, get("/api/me", token), 8, length);
    const double bare = throughput(hello.port, get("/api/hello"), 8, length);
    // me / bare below 1 is the share of bare throughput left: 4,000/s against 20,000/s prints
    // 0.20.
    std::printf("| this program (8 threads) | %.0f/s | %.0f/s | %.2f |\n", me, bare, me / bare);
    const double wrkMe = wrk(library.port, "/api/me", token, length);
    const double wrkBare = wrk(hello.port, "/api/hello", token, length);
    // wrk returns -1 when it fails to run or prints no rate, so both numbers must be positive for
    // a row.
    if (wrkMe > 0 && wrkBare > 0)
        std::printf("| wrk -t1 -c8 | %.0f/s | %.0f/s | %.2f |\n", wrkMe, wrkBare, wrkMe / wrkBare);
    else
        std::printf("| wrk | not installed | | |\n");

    std::printf("\n## While 256 connections dribble headers (one line every 2 s each)\n\n");
    std::vector<Connection> dribblers;
    for (int i = 0; i < 256; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i / 32);
        dribblers.emplace_back(library.port, from.c_str());
        // Only the request line is sent and the blank line never follows, so these heads never
        // complete.
        dribblers.back().send("GET /healthz HTTP/1.1\r\n");
    }
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        // Each round sends one header line per dribbler, then sleeps 200 × 10 ms = 2 s in steps so
        // that stop is seen within 10 ms.
        for (int round = 0; !stop; ++round) {
            for (auto& d : dribblers) d.send("X-Drip: " + std::to_string(round) + "\r\n");
            for (int t = 0; t < 200 && !stop; ++t) std::this_thread::sleep_for(10ms);
        }
    });
    std::vector<double> fresh, kept;
    size_t freshFailed = 0, keptFailed = 0;
    // Opened before the dribble window starts and reused for every /api/me probe.
    Connection keptAlive(library.port);
    const auto until = Clock::now() + 6s;  // within the 10 s head deadline: every dribbler stays
    while (Clock::now() < until) {
        auto start = Clock::now();
        // A new connection for each probe measures accepting and reading a fresh request while the
        // 256 dribblers stay open.
        Connection c(library.port);
        c.send(get("/healthz"));
        // A 2 s wait lets a stalled probe count as failed without halting the loop; its time is
        // still recorded.
        if (c.answer(2s) != 200) ++freshFailed;
        fresh.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        start = Clock::now();
        keptAlive.send(get("/api/me", token));
        if (keptAlive.answer(2s) != 200) ++keptFailed;
        kept.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        std::this_thread::sleep_for(10ms);
    }
    // The drip thread sends on the dribblers, so it must be joined before the dribblers vector is
    // destroyed at the end of run.
    stop = true;
    drip.join();
    std::printf("| probe from 127.0.0.1 | p50 | p99 | max | failed |\n|---|---|---|---|---|\n");
    printLatency("GET /healthz, new connection each", summarise(fresh, freshFailed));
    printLatency("GET /api/me, kept-alive connection", summarise(kept, keptFailed));
    return 0;
}

}  // namespace
}  // namespace tomewright::bench

int main(int argc, char** argv) { return tomewright::bench::run(argc, argv); }
