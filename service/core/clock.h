#pragma once
#include <chrono>
#include <mutex>
#include <string>

namespace tomewright {

using TimePoint = std::chrono::system_clock::time_point;

// Every "now" of the service comes from one injected clock, so tests and demonstrations can
// fix or move time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// Starts at a given local time and then runs on with the real clock.
class StartedClock final : public Clock {
public:
    explicit StartedClock(TimePoint start);
    TimePoint now() const override;

private:
    TimePoint start_;
    std::chrono::steady_clock::time_point startedAt_;
};

// A clock that only moves when told to; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(TimePoint start) : now_(start) {}
    TimePoint now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    void set(TimePoint t) {
        std::lock_guard lock(mutex_);
        now_ = t;
    }
    void advance(std::chrono::milliseconds d) {
        std::lock_guard lock(mutex_);
        now_ += d;
    }

private:
    mutable std::mutex mutex_;
    TimePoint now_;
};

}  // namespace tomewright
