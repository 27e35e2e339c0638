#pragma once
// The HTTP front running in the test process on a free loopback port, stopped when it goes out of scope.
#include <gtest/gtest.h>

#include <thread>

#include "server/http_front.h"

namespace tomewright::testing {

class RunningFront {
public:
    explicit RunningFront(ApiHandler api, ServerOptions options = {}) {
        options.port = 0;
        if (options.host.empty()) options.host = "127.0.0.1";
        front_ = std::make_unique<HttpFront>(std::move(api), std::move(options));
        port_ = front_->bind();
        thread_ = std::thread([this] { front_->run(); });
    }
    ~RunningFront() {
        front_->stop();
        thread_.join();
    }
    RunningFront(const RunningFront&) = delete;
    RunningFront& operator=(const RunningFront&) = delete;

    int port() const { return port_; }

private:
    std::unique_ptr<HttpFront> front_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace tomewright::testing
