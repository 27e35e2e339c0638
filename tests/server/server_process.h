#pragma once
// The tomewright-server program started as a child process on a free port, and a raw socket client
// for what a well-behaved HTTP library never sends (dribbled headers, endless chunks, no length).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tomewright::testing {

struct ServerProcess {
    pid_t pid = -1;
    int port = 0;

    // Starts the server on `data` with the service clock at `clock`; `extra` are more options.
    // Standard error goes to `errorLog` when given.
    ServerProcess(const std::filesystem::path& data, const std::string& clock, std::vector<std::string> extra = {},
                  const std::filesystem::path& errorLog = {}) {
        std::vector<std::string> args = {
            TOMEWRIGHT_SERVER_BINARY, "--data", data.string(), "--port", "0", "--clock", clock};
        args.insert(args.end(), extra.begin(), extra.end());
        int out[2];
        EXPECT_EQ(pipe(out), 0);
        pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            if (!errorLog.empty()) {
                int err = open(errorLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (err >= 0) dup2(err, STDERR_FILENO);
            }
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        // The first line names the address once the server listens.
        std::string line;
        char ch;
        while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
        close(out[0]);
        auto colon = line.rfind(':');
        if (colon != std::string::npos) port = std::atoi(line.c_str() + colon + 1);
        EXPECT_GT(port, 0) << line;
        firstLine = line;
    }
    int stop(int sig) {
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
    // True while the process has not ended.
    bool running() const {
        int status = 0;
        return pid > 0 && waitpid(pid, &status, WNOHANG) == 0;
    }
    ~ServerProcess() {
        if (pid > 0) stop(SIGKILL);
    }

    std::string firstLine;
};

// One TCP connection from a chosen loopback source address, blocking with poll-based timeouts.
class RawConnection {
public:
    RawConnection(int port, const char* from = "127.0.0.1", const char* to = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close();
            return;
        }
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, to, &remote.sin_addr);
        if (connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            close();
            return;
        }
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~RawConnection() { close(); }
    RawConnection(RawConnection&& o) noexcept : fd_(o.fd_), pending_(std::move(o.pending_)) { o.fd_ = -1; }
    RawConnection(const RawConnection&) = delete;

    bool open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // Writes everything, or stops at the first failure (the server closed); how much was written.
    size_t send(std::string_view bytes) {
        size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }
    // Whether bytes (or the end) can be read within `wait`.
    bool readable(std::chrono::milliseconds wait) const {
        pollfd p{fd_, POLLIN, 0};
        return fd_ >= 0 && poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }
    // True when the server closed the connection (end of stream or reset) within `wait`; bytes
    // that arrive first are read and kept.
    bool closedWithin(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() < 0 || !readable(left)) return false;
            char buf[4096];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return true;
            pending_.append(buf, static_cast<size_t>(n));
        }
    }

    struct Response {
        int status = 0;  // 0: none arrived in time
        std::string headers;
        std::string body;
        std::string header(const std::string& name) const {
            auto lower = [](std::string s) {
                for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                return s;
            };
            const std::string h = lower(headers), key = "\r\n" + lower(name) + ":";
            size_t at = h.find(key);
            if (at == std::string::npos) return "";
            size_t start = at + key.size(), end = headers.find("\r\n", start);
            std::string v = headers.substr(start, end - start);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            return v;
        }
    };
    // Reads one response with a Content-Length body (what this server always sends).
    Response readResponse(std::chrono::milliseconds wait = std::chrono::milliseconds(5000), bool headOnly = false) {
        Response r;
        const auto until = std::chrono::steady_clock::now() + wait;
        auto fill = [&]() {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() < 0 || !readable(left)) return false;
            char buf[65536];
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            pending_.append(buf, static_cast<size_t>(n));
            return true;
        };
        size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return r;
        r.headers = pending_.substr(0, end + 2);
        pending_.erase(0, end + 4);
        r.status = std::atoi(r.headers.c_str() + 9);
        if (headOnly || r.status == 204 || r.status / 100 == 1) return r;
        const size_t length = std::strtoul(r.header("Content-Length").c_str(), nullptr, 10);
        while (pending_.size() < length)
            if (!fill()) return r;
        r.body = pending_.substr(0, length);
        pending_.erase(0, length);
        return r;
    }

private:
    int fd_ = -1;
    std::string pending_;
};

}  // namespace tomewright::testing
