// Clients that hold connections without finishing requests: they must not keep anyone else out.
// Dribblers connect from 127.0.0.2 and up, the probing client from 127.0.0.1, so the cap per
// address applies to each group separately.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/server/running_front.h"
#include "tests/server/server_process.h"

namespace tomewright::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

ServerOptions shortLimits() {
    ServerOptions options;
    options.limits.headerDeadline = 1500ms;
    options.limits.idleTimeout = 500ms;
    options.limits.connectionsPerClient = 32;
    return options;
}

Answer okAnswer(const Request&) { return Answer{200, Json{{"ok", true}}}; }

std::string from(int n) { return "127.0.0." + std::to_string(n); }

TEST(SlowClients, OthersAreAnsweredWhileManyConnectionsDribbleHeaders) {
    RunningFront front(okAnswer, shortLimits());
    // 256 connections, 32 from each of 127.0.0.2 to 127.0.0.9, each sending one header line every
    // 100 ms and never ending its head.
    std::vector<RawConnection> dribblers;
    for (int i = 0; i < 256; ++i) {
        dribblers.emplace_back(front.port(), from(2 + i / 32).c_str());
        ASSERT_TRUE(dribblers.back().open()) << i;
        dribblers.back().send("GET /healthz HTTP/1.1\r\n");
    }
    std::atomic<bool> done{false};
    std::thread drip([&] {
        for (int round = 0; !done && round < 60; ++round) {
            for (auto& d : dribblers) d.send("X-Drip: " + std::to_string(round) + "\r\n");
            std::this_thread::sleep_for(100ms);
        }
    });

    // Meanwhile another client is answered, on new connections and on one kept alive. One second
    // is a generous bound: with every worker held by a dribbler the old front did not answer for 30.
    RawConnection kept(front.port());
    int answered = 0;
    const auto probeUntil = Clock::now() + 1200ms;
    while (Clock::now() < probeUntil) {
        RawConnection fresh(front.port());
        fresh.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(fresh.readResponse(1000ms).status, 200);
        kept.send("GET /api/me HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(kept.readResponse(1000ms).status, 200);
        ++answered;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(answered, 5);

    // However steadily they send, heads have a whole deadline (1.5 s here): every dribbler is gone
    // well before the drip ends.
    int closed = 0;
    for (auto& d : dribblers) closed += d.closedWithin(3000ms) ? 1 : 0;
    done = true;
    drip.join();
    EXPECT_EQ(closed, 256);
}

TEST(SlowClients, IdleConnectionsAreClosed) {
    RunningFront front(okAnswer, shortLimits());
    // Connected but silent, and silent again after one answer: both are closed after a while.
    RawConnection silent(front.port());
    RawConnection afterAnswer(front.port());
    afterAnswer.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(afterAnswer.readResponse(2s).status, 200);
    const auto start = Clock::now();
    EXPECT_TRUE(afterAnswer.closedWithin(3s));
    EXPECT_GE(Clock::now() - start, 400ms);  // kept for reuse first
    EXPECT_TRUE(silent.closedWithin(3s));
}

TEST(SlowClients, ConnectionsPerAddressAreCapped) {
    RunningFront front(okAnswer, shortLimits());
    std::vector<RawConnection> mine;
    for (int i = 0; i < 32; ++i) mine.emplace_back(front.port(), "127.0.0.2");
    for (auto& c : mine) {  // each one admitted and served
        c.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        ASSERT_EQ(c.readResponse(2s).status, 200);
    }
    RawConnection extra(front.port(), "127.0.0.2");
    auto refused = extra.readResponse(2s);
    EXPECT_EQ(refused.status, 503);
    EXPECT_TRUE(extra.closedWithin(2s));

    // Other addresses are not affected.
    RawConnection other(front.port(), "127.0.0.3");
    other.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(other.readResponse(2s).status, 200);

    // A closed connection frees its place.
    mine.front().close();
    int status = 0;
    for (auto until = Clock::now() + 2s; Clock::now() < until && status != 200;) {
        RawConnection again(front.port(), "127.0.0.2");
        again.send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
        status = again.readResponse(1s).status;
        if (status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(status, 200);
}

}  // namespace
}  // namespace tomewright::testing
